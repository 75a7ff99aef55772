#pragma once
// The Chinese converter over OpenCC's configurations: s2t (traditional), s2twp (Taiwan standard
// with Taiwan's own words), s2hk (Hong Kong standard).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/chinese_converter.h"

namespace tavo::fe {

class OpenCCConverter final : public ChineseConverter {
  public:
    // Where Debian's libopencc-data puts the configurations and their dictionaries.
    static constexpr const char* kDefaultConfigFolder = "/usr/share/opencc";

    // Each configuration is loaded from `configFolder` when first asked for. One that cannot be
    // loaded is reported once through `log` and leaves that variant's text simplified.
    explicit OpenCCConverter(std::function<void(const std::string&)> log,
                             std::filesystem::path configFolder = kDefaultConfigFolder);
    ~OpenCCConverter() override;

    std::string convert(std::string_view text, ChineseVariant variant) override;
    std::vector<std::string> characterForms(std::string_view character,
                                            ChineseVariant variant) override;

  private:
    struct Loaded;
    // Null when the variant is simplified or its configuration failed to load.
    const Loaded* load(ChineseVariant variant);
    static std::vector<std::string> lookUpForms(const Loaded& loaded, const std::string& key);
    static constexpr std::size_t kMaxCachedCharacters = 20000;

    std::function<void(const std::string&)> log_;
    std::filesystem::path folder_;
    // A failed load is remembered as null, so it is tried and reported once.
    std::map<ChineseVariant, std::unique_ptr<Loaded>> loaded_;
    // The forms of characters asked for before, per variant: the same few thousand characters
    // come back in nearly every list, and a look-up here costs far less than OpenCC's.
    std::map<ChineseVariant, std::unordered_map<std::string, std::vector<std::string>>> forms_;
};

}  // namespace tavo::fe
