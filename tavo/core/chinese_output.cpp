#include "core/chinese_output.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/preferences.h"

namespace tavo::fe {

namespace {

bool isOneCharacter(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count == 1;
}

// Converts every text at once: one converter call per list instead of one per candidate. A line
// feed never belongs to a phrase, so the texts cannot run into each other.
std::vector<std::string> convertAll(const std::vector<std::string>& texts,
                                    ChineseConverter& converter, ChineseVariant variant) {
    if (texts.empty()) return {};
    const bool joinable = std::none_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find('\n') != std::string::npos;
    });
    if (joinable) {
        std::string joined;
        for (const std::string& t : texts) {
            if (!joined.empty()) joined += '\n';
            joined += t;
        }
        const std::string converted = converter.convert(joined, variant);
        std::vector<std::string> out;
        std::size_t start = 0;
        for (;;) {
            const std::size_t nl = converted.find('\n', start);
            out.push_back(converted.substr(start, nl - start));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        if (out.size() == texts.size()) return out;
    }
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string& t : texts) out.push_back(converter.convert(t, variant));
    return out;
}

}  // namespace

ChineseVariant chineseOutputVariant(const Preferences& preferences) {
    return chineseVariantNamed(preferences.stringForKey(prefkey::chineseOutput).value_or(""))
        .value_or(ChineseVariant::simplified);
}

ShownCandidates showInVariant(const std::vector<Candidate>& engineList, ChineseConverter& converter,
                              ChineseVariant variant) {
    ShownCandidates result;
    if (variant == ChineseVariant::simplified) {
        result.shown = engineList;
        result.origin.resize(engineList.size());
        for (std::size_t i = 0; i < engineList.size(); ++i) result.origin[i] = i;
        return result;
    }
    // Each engine candidate's forms: several for a character with more than one, else the one
    // the batch conversion gives.
    std::vector<std::vector<std::string>> forms(engineList.size());
    std::vector<std::string> batch;
    std::vector<std::size_t> batchIndex;
    for (std::size_t i = 0; i < engineList.size(); ++i) {
        const std::string& text = engineList[i].text;
        if (isOneCharacter(text)) forms[i] = converter.characterForms(text, variant);
        if (forms[i].empty()) {
            batch.push_back(text);
            batchIndex.push_back(i);
        }
    }
    std::vector<std::string> converted = convertAll(batch, converter, variant);
    for (std::size_t k = 0; k < batchIndex.size(); ++k) {
        forms[batchIndex[k]] = {std::move(converted[k])};
    }

    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < engineList.size(); ++i) {
        for (std::string& form : forms[i]) {
            if (!seen.insert(form).second) continue;
            Candidate shown = engineList[i];
            shown.text = std::move(form);
            result.shown.push_back(std::move(shown));
            result.origin.push_back(i);
        }
    }
    return result;
}

}  // namespace tavo::fe
