#include "core/chinese_output.h"

#include <algorithm>
#include <string>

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

ShownList::ShownList(std::vector<Candidate> engineList, ChineseConverter* converter,
                     ChineseVariant variant)
    : variant_(variant) {
    if (converter == nullptr || variant == ChineseVariant::simplified) {
        shown_ = std::move(engineList);
        converted_ = shown_.size();
        return;
    }
    converter_ = converter;
    engine_ = std::move(engineList);
}

const Candidate& ShownList::engineCandidate(std::size_t index) const {
    return converting() ? engine_[origin_[index]] : shown_[index];
}

void ShownList::showUpTo(std::size_t count) {
    while (shown_.size() < count && converted_ < engine_.size()) {
        // Each engine candidate gives at least one shown one unless it repeats an earlier text,
        // so this stretch is as short as it can be and the loop goes on only past repeats.
        const std::size_t begin = converted_;
        const std::size_t end = begin + std::min(count - shown_.size(), engine_.size() - begin);
        // Each engine candidate's forms: several for a character with more than one, else the
        // one the batch conversion gives.
        std::vector<std::vector<std::string>> forms(end - begin);
        std::vector<std::string> batch;
        std::vector<std::size_t> batchIndex;
        for (std::size_t i = begin; i < end; ++i) {
            const std::string& text = engine_[i].text;
            if (isOneCharacter(text)) forms[i - begin] = converter_->characterForms(text, variant_);
            if (forms[i - begin].empty()) {
                batch.push_back(text);
                batchIndex.push_back(i - begin);
            }
        }
        std::vector<std::string> converted = convertAll(batch, *converter_, variant_);
        for (std::size_t k = 0; k < batchIndex.size(); ++k) {
            forms[batchIndex[k]] = {std::move(converted[k])};
        }
        for (std::size_t i = begin; i < end; ++i) {
            for (std::string& form : forms[i - begin]) {
                if (!seen_.insert(form).second) continue;
                Candidate shown = engine_[i];
                shown.text = std::move(form);
                shown_.push_back(std::move(shown));
                origin_.push_back(i);
            }
        }
        converted_ = end;
    }
}

}  // namespace tavo::fe
