/*
 * Imports a dictionary file's words into the user words in one batch. Words come from
 * readDictionaryFile, are filtered here for a missing reading and repeated text-and-reading pairs,
 * then sent as one tab-separated text to tavo_engine_import_user_dict and flushed. The current
 * user words are read first only to split the summary into added and already known.
 */
#include "import_command.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "dict_readers.h"

namespace tavo::cli {

namespace {

// Imported words start as if picked once: they can be offered, but what the user actually
// picks soon ranks above them.
constexpr std::uint32_t kImportedCount = 1;

// The texts of the current user words from the engine's JSON; nothing on a null answer or JSON
// that does not parse (parse runs without exceptions) or is not an array, and entries without a
// string "text" are passed over.
std::set<std::string> userWordTexts(TavoEngine* engine) {
    std::set<std::string> texts;
    char* json = tavo_engine_get_user_words(engine);
    if (json == nullptr) return texts;
    auto words = nlohmann::json::parse(json, nullptr, false);
    tavo_string_free(json);
    if (!words.is_array()) return texts;
    for (const auto& w : words) {
        if (w.is_object() && w.contains("text") && w["text"].is_string()) {
            texts.insert(w["text"].get<std::string>());
        }
    }
    return texts;
}

}  // namespace

int import_dictionary_file(TavoEngine* engine, const std::string& path) {
    dictimport::ReadResult read = dictimport::readDictionaryFile(path);
    if (read.error) {
        std::fprintf(stderr, "tavo-cli: %s: %s; nothing was imported\n", path.c_str(),
                     read.error->c_str());
        return 1;
    }
    // Reasons from the reader and reasons found here are counted together in one map.
    std::map<std::string, std::size_t> skipped = read.skipped;
    const std::set<std::string> known = userWordTexts(engine);
    std::set<std::pair<std::string, std::string>> seen;
    std::string tsv;
    std::size_t added = 0;
    std::size_t counted = 0;
    for (const dictimport::ImportedWord& w : read.words) {
        if (w.reading.empty()) {
            ++skipped["no reading given"];
            continue;
        }
        // Repeats are judged by pair, so one text with two readings is sent twice.
        if (!seen.insert({w.text, w.reading}).second) {
            ++skipped["listed twice"];
            continue;
        }
        (known.contains(w.text) ? counted : added) += 1;
        tsv += w.text + '\t' + w.reading + '\t' + std::to_string(kImportedCount) + '\n';
    }
    if (!tsv.empty()) {
        if (tavo_engine_import_user_dict(engine, tsv.c_str(), 1) < 0) {
            std::fprintf(stderr,
                         "tavo-cli: %s: the words could not be stored; nothing was "
                         "imported\n",
                         path.c_str());
            return 1;
        }
        tavo_engine_flush(engine);
    }
    std::size_t skippedTotal = 0;
    for (const auto& [reason, n] : skipped) skippedTotal += n;
    std::printf("%s (%s): %zu words added, %zu already known (counted once more), %zu skipped\n",
                path.c_str(), read.encoding.c_str(), added, counted, skippedTotal);
    for (const auto& [reason, n] : skipped) std::printf("  skipped %zu: %s\n", n, reason.c_str());
    // 0 when some word went to the engine, or when the reader found no words at all, even if it
    // skipped lines; 1 when every read word was skipped here.
    return added + counted > 0 || read.words.empty() ? 0 : 1;
}

}  // namespace tavo::cli
