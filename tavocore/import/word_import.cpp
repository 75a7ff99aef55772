/*
 * Turns a reader's words into user words of an engine, and writes the engine's user words out as a
 * space-separated phrase list, through the C interface alone. Both directions start from
 * userWords, which parses the engine's JSON list of user words. A word without a reading is given
 * the lexicon's reading through lexiconReading. importWords gathers every accepted word into one
 * tab-separated text and hands it to the engine in a single import call, so a failed store resets
 * the added and known counts to zero.
 */
#include "word_import.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavo::dictimport {

namespace {

struct UserWord {
    std::string text;
    std::string reading;
    std::uint64_t count = 1;
};

// Parsing runs without exceptions, so a reply that is not a JSON array gives no words. Entries
// without a string "text" are dropped. A missing reading stays empty, and a "freq" that is missing
// or not an unsigned number stays 1.
std::vector<UserWord> userWords(TavoEngine* engine) {
    std::vector<UserWord> words;
    char* json = tavo_engine_get_user_words(engine);
    if (json == nullptr) return words;
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    tavo_string_free(json);
    if (!parsed.is_array()) return words;
    for (const auto& w : parsed) {
        if (!w.is_object() || !w.contains("text") || !w["text"].is_string()) continue;
        UserWord word{w["text"].get<std::string>(), {}, 1};
        if (w.contains("pinyin") && w["pinyin"].is_string()) word.reading = w["pinyin"];
        if (w.contains("freq") && w["freq"].is_number_unsigned()) word.count = w["freq"];
        words.push_back(std::move(word));
    }
    return words;
}

// The engine's string is copied before it is freed. The result is nullopt when the lexicon has no
// reading for some character of the text.
std::optional<std::string> lexiconReading(TavoEngine* engine, const std::string& text) {
    char* reading = tavo_engine_reading_for_text(engine, text.c_str());
    if (reading == nullptr) return std::nullopt;
    std::string copy = reading;
    tavo_string_free(reading);
    return copy;
}

}  // namespace

ImportReport importWords(TavoEngine* engine, const ReadResult& read, ImportMode mode) {
    ImportReport report;
    report.encoding = read.encoding;
    if (read.error) {
        report.error = *read.error;
        return report;
    }
    report.skipped = read.skipped;
    // The texts that were user words before the import. They decide whether a word counts as known
    // or added, and in overwrite mode which words were removed.
    std::set<std::string> before;
    for (UserWord& w : userWords(engine)) before.insert(std::move(w.text));
    std::set<std::string> seen;
    std::string tsv;
    std::size_t fromLexicon = 0;
    for (const ImportedWord& w : read.words) {
        if (characterCount(w.text) == 1) {
            ++report.skipped["a single character (user words have two or more)"];
            continue;
        }
        // `seen` holds only accepted texts. A second listing of a word that was first skipped for
        // lacking a reading is therefore tried again, and is accepted if it carries a reading.
        if (seen.contains(w.text)) {
            ++report.skipped["listed twice"];
            continue;
        }
        std::string reading = w.reading;
        if (reading.empty()) {
            std::optional<std::string> found = lexiconReading(engine, w.text);
            if (!found) {
                ++report.skipped["no reading given, and none known for a character"];
                continue;
            }
            reading = std::move(*found);
            ++fromLexicon;
        }
        seen.insert(w.text);
        (before.contains(w.text) ? report.known : report.added) += 1;
        // Every word is stored with kImportedCount, whatever w.count says.
        tsv += w.text + '\t' + reading + '\t' + std::to_string(kImportedCount) + '\n';
    }
    const bool overwrite = mode == ImportMode::overwrite;
    if (seen.empty()) {
        // Replacing the user words by nothing is never what an import of a file means.
        if (overwrite) report.error = "no word in the file could be imported";
        return report;
    }
    // The C function's flag means merge, so merge mode passes 1 and overwrite passes 0.
    if (tavo_engine_import_user_dict(engine, tsv.c_str(), overwrite ? 0 : 1) < 0) {
        report.error = "the words could not be stored";
        report.added = report.known = 0;
        return report;
    }
    report.readFromLexicon = fromLexicon;
    if (overwrite) {
        // Example: user words before {A,B,C} and accepted words {B,D} give added 1, known 1,
        // removed 2.
        report.removed = static_cast<std::size_t>(
            std::count_if(before.begin(), before.end(),
                          [&](const std::string& text) { return !seen.contains(text); }));
    }
    return report;
}

ExportedList exportWordList(TavoEngine* engine) {
    ExportedList list;
    for (UserWord& w : userWords(engine)) {
        std::string reading = w.reading;
        if (reading.empty()) reading = lexiconReading(engine, w.text).value_or(std::string());
        // A space in the word would shift the columns for every reader of the list.
        if (reading.empty() || w.text.find_first_of(" \t") != std::string::npos) {
            ++list.skipped;
            continue;
        }
        // Readings arrive space-separated. Apostrophes keep the syllables in one column, so "ni
        // hao" becomes "ni'hao".
        std::replace(reading.begin(), reading.end(), ' ', '\'');
        list.text += w.text + ' ' + reading + ' ' + std::to_string(w.count) + '\n';
        ++list.words;
    }
    return list;
}

}  // namespace tavo::dictimport
