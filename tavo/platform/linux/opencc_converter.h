#pragma once
// The Chinese converter over OpenCC's configurations: s2t (traditional), s2twp (Taiwan standard
// with Taiwan's own words), s2hk (Hong Kong standard).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "chinese_converter.h"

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

    std::function<void(const std::string&)> log_;
    std::filesystem::path folder_;
    // A failed load is remembered as null, so it is tried and reported once.
    std::map<ChineseVariant, std::unique_ptr<Loaded>> loaded_;
};

}  // namespace tavo::fe
