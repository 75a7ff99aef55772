#pragma once
// A Chinese converter over a small table, for tests that follow text through the front end
// without OpenCC's data.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/chinese_converter.h"
#include "platform/utf8.h"

namespace tavo::fe {

class FakeChineseConverter final : public ChineseConverter {
  public:
    // The whole text when the table has it, else line by line, as phrases never span a line
    // feed: whole lines first, then character by
    // character; anything else stays as it is. The same table serves every traditional variant
    // unless `byVariant` names one.
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> characters;
    std::map<std::pair<ChineseVariant, std::string>, std::string> byVariant;
    std::map<std::string, std::vector<std::string>> forms;
    int convertCalls = 0;
    // Every text convert() was given, in order.
    std::vector<std::string> asked;

    std::string convert(std::string_view text, ChineseVariant variant) override {
        ++convertCalls;
        asked.emplace_back(text);
        if (variant == ChineseVariant::simplified) return std::string(text);
        // A whole text in the table wins, so a test can make a converter that loses lines.
        if (auto it = texts.find(std::string(text)); it != texts.end()) return it->second;
        std::string out;
        for (std::size_t start = 0;;) {
            const std::size_t nl = text.find('\n', start);
            out += convertLine(text.substr(start, nl - start), variant);
            if (nl == std::string_view::npos) break;
            out += '\n';
            start = nl + 1;
        }
        return out;
    }

    std::string convertLine(std::string_view text, ChineseVariant variant) const {
        if (auto it = byVariant.find({variant, std::string(text)}); it != byVariant.end()) {
            return it->second;
        }
        if (auto it = texts.find(std::string(text)); it != texts.end()) return it->second;
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t len = utf8SequenceLength(static_cast<unsigned char>(text[i]));
            const std::string c(text.substr(i, len));
            auto it = characters.find(c);
            out += it != characters.end() ? it->second : c;
            i += len;
        }
        return out;
    }

    std::vector<std::string> characterForms(std::string_view character,
                                            ChineseVariant variant) override {
        if (variant == ChineseVariant::simplified) return {};
        auto it = forms.find(std::string(character));
        return it != forms.end() ? it->second : std::vector<std::string>{};
    }
};

}  // namespace tavo::fe
