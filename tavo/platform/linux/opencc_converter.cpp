/*
 * Converts simplified Chinese to a regional variant through OpenCC, loading each variant's
 * configuration on first use and caching it, so convert and characterForms share one converter per
 * variant. characterForms finds a character's alternatives in the first conversion step's
 * dictionary and normalizes each through the later steps, with a bounded cache per variant. OpenCC
 * exceptions never escape: failures give back the input text or an empty list.
 */
#include "platform/linux/opencc_converter.h"

#include <opencc/Config.hpp>
#include <opencc/Conversion.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
#include <opencc/Exception.hpp>

#include <algorithm>

namespace tavo::fe {

namespace {

// Simplified needs no conversion and maps to null, which load reads as nothing to load.
const char* configFile(ChineseVariant variant) {
    switch (variant) {
        case ChineseVariant::traditional:
            return "s2t.json";
        case ChineseVariant::taiwan:
            return "s2twp.json";
        case ChineseVariant::hongkong:
            return "s2hk.json";
        case ChineseVariant::simplified:
            break;
    }
    return nullptr;
}

}  // namespace

struct OpenCCConverter::Loaded {
    opencc::ConverterPtr converter;
};

OpenCCConverter::OpenCCConverter(std::function<void(const std::string&)> log,
                                 std::filesystem::path configFolder)
    : log_(std::move(log)), folder_(std::move(configFolder)) {}

OpenCCConverter::~OpenCCConverter() = default;

const OpenCCConverter::Loaded* OpenCCConverter::load(ChineseVariant variant) {
    const char* file = configFile(variant);
    if (file == nullptr) return nullptr;
    // Reached only for variants with a file, so simplified never gets a cache entry.
    auto it = loaded_.find(variant);
    if (it != loaded_.end()) return it->second.get();
    std::unique_ptr<Loaded> loaded;
    const std::filesystem::path path = folder_ / file;
    std::string why;
    try {
        // OpenCC reads the configuration's dictionaries relative to the configuration's folder.
        opencc::ConverterPtr converter = opencc::Config().NewFromFile(path.string());
        if (converter) loaded = std::make_unique<Loaded>(Loaded{std::move(converter)});
    } catch (const opencc::Exception& e) {
        why = e.what();
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!loaded && log_) {
        log_("ChineseConverter: cannot load the OpenCC configuration " + path.string() +
             (why.empty() ? std::string() : " (" + why + ")") + "; output stays simplified");
    }
    // operator[] stores the result and the returned pointer is the stored one, null for a failure.
    return (loaded_[variant] = std::move(loaded)).get();
}

std::string OpenCCConverter::convert(std::string_view text, ChineseVariant variant) {
    const Loaded* loaded = load(variant);
    // A missing converter or empty text returns the input unchanged, as a conversion error does
    // below.
    if (loaded == nullptr || text.empty()) return std::string(text);
    try {
        return loaded->converter->Convert(std::string(text));
    } catch (const opencc::Exception&) {
        return std::string(text);
    }
}

std::vector<std::string> OpenCCConverter::characterForms(std::string_view character,
                                                         ChineseVariant variant) {
    const Loaded* loaded = load(variant);
    if (loaded == nullptr || character.empty()) return {};
    auto& cache = forms_[variant];
    const std::string key(character);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Bounded: a long session meets every character at most once, but a hostile caller could
    // ask for anything.
    if (cache.size() >= kMaxCachedCharacters) cache.clear();
    std::vector<std::string> forms = lookUpForms(*loaded, key);
    // Empty results are cached too, so a character with a single form is not looked up again.
    cache.emplace(key, forms);
    return forms;
}

std::vector<std::string> OpenCCConverter::lookUpForms(const Loaded& loaded,
                                                      const std::string& key) {
    try {
        // The first step of every chain maps simplified to traditional and keeps every form a
        // character has; the later steps turn each form into the region's standard.
        const std::list<opencc::ConversionPtr> steps =
            loaded.converter->GetConversionChain()->GetConversions();
        if (steps.empty()) return {};
        opencc::Optional<const opencc::DictEntry*> entry = steps.front()->GetDict()->Match(key);
        // A character with no entry or a single value has no alternatives to list.
        if (entry.IsNull() || entry.Get()->NumValues() < 2) return {};
        std::vector<std::string> forms;
        for (std::string form : entry.Get()->Values()) {
            for (auto step = std::next(steps.begin()); step != steps.end(); ++step) {
                form = (*step)->Convert(form);
            }
            // Distinct first-step values can converge after the later steps; duplicates are
            // dropped in first-seen order, and if fewer than two forms remain the list is empty.
            if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
        }
        if (forms.size() < 2) return {};
        return forms;
    } catch (const opencc::Exception&) {
        return {};
    }
}

}  // namespace tavo::fe
