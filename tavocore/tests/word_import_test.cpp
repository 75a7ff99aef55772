// Imported words becoming user words (readings from the lexicon, merge and overwrite), and the
// exported list read back, over engines on the built-in lexicon.
#include "word_import.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace tavo::dictimport {
namespace {

// Frees the engine through the C API when an EnginePtr goes out of scope.
struct EngineDeleter {
    void operator()(TavoEngine* e) const { tavo_engine_free(e); }
};
using EnginePtr = std::unique_ptr<TavoEngine, EngineDeleter>;

// text → (reading, count)
using Words = std::map<std::string, std::pair<std::string, std::uint64_t>>;

// Reads the engine's user words through its JSON export into a map keyed by text. The C string is
// released with tavo_string_free once parsed, and a later element with the same text replaces an
// earlier one.
Words userWords(TavoEngine* engine) {
    Words out;
    char* json = tavo_engine_get_user_words(engine);
    for (const auto& w : nlohmann::json::parse(json)) {
        out[w["text"]] = {w["pinyin"], w["freq"].get<std::uint64_t>()};
    }
    tavo_string_free(json);
    return out;
}

// Builds a fresh engine and stores each word with its reading and count through
// tavo_engine_update_user_word. Counts are narrowed to int, so they must fit.
EnginePtr engineWith(const Words& words) {
    EnginePtr engine(tavo_engine_new());
    for (const auto& [text, word] : words) {
        tavo_engine_update_user_word(engine.get(), text.c_str(), word.first.c_str(),
                                     static_cast<int>(word.second));
    }
    return engine;
}

// Lines with only a word take their reading from the lexicon: 3 of the 4 added words were read
// that way. The given reading of 行长 is kept, and the line of characters with no known reading is
// skipped with its reason.
TEST(WordImport, WordsWithoutAReadingAreReadAsTheLexiconReadsThem) {
    EnginePtr engine(tavo_engine_new());
    const ImportReport report = importWords(engine.get(),
                                            readWordList("银行卡\n"  // 银行 is a word: yin hang
                                                         "乐行\n"    // le over yue, xing over hang
                                                         "音乐\n"    // a known word: yin yue
                                                         "行长 hang zhang\n"  // given: kept
                                                         "㐀㐁\n"),           // no reading known
                                            ImportMode::merge);
    ASSERT_FALSE(report.error) << *report.error;
    EXPECT_EQ(report.added, 4u);
    EXPECT_EQ(report.readFromLexicon, 3u);
    EXPECT_EQ(report.skipped, (std::map<std::string, std::size_t>{
                                  {"no reading given, and none known for a character", 1}}));
    // Every imported word gets kImportedCount, whatever the source of its reading.
    EXPECT_EQ(userWords(engine.get()), (Words{{"银行卡", {"yin hang ka", kImportedCount}},
                                              {"乐行", {"le xing", kImportedCount}},
                                              {"音乐", {"yin yue", kImportedCount}},
                                              {"行长", {"hang zhang", kImportedCount}}}));
}

// From the list, 你好 is already a user word (known) and 电脑 is new (added). 好 is skipped as a single
// character, and the second 电脑 as listed twice. Merge adds kImportedCount to 你好's 5 and keeps 世界.
// Overwrite removes 世界 (removed is 1) and resets 你好 to kImportedCount.
TEST(WordImport, MergeAddsToTheUserWordsAndOverwriteReplacesThem) {
    const Words before = {{"你好", {"ni hao", 5}}, {"世界", {"shi jie", 2}}};
    const std::string list = "你好 ni hao 900\n电脑 dian nao\n好 hao\n电脑 dian nao\n";
    const std::map<std::string, std::size_t> skipped = {
        {"a single character (user words have two or more)", 1}, {"listed twice", 1}};

    EnginePtr merged = engineWith(before);
    ImportReport report = importWords(merged.get(), readWordList(list), ImportMode::merge);
    ASSERT_FALSE(report.error) << *report.error;
    EXPECT_EQ(report.added, 1u);
    EXPECT_EQ(report.known, 1u);
    EXPECT_EQ(report.skipped, skipped);
    // The file's count of 900 is not taken: every imported word counts kImportedCount.
    EXPECT_EQ(userWords(merged.get()), (Words{{"你好", {"ni hao", 5 + kImportedCount}},
                                              {"世界", {"shi jie", 2}},
                                              {"电脑", {"dian nao", kImportedCount}}}));

    EnginePtr replaced = engineWith(before);
    report = importWords(replaced.get(), readWordList(list), ImportMode::overwrite);
    ASSERT_FALSE(report.error) << *report.error;
    EXPECT_EQ(report.added, 1u);
    EXPECT_EQ(report.known, 1u);
    EXPECT_EQ(report.removed, 1u);
    EXPECT_EQ(userWords(replaced.get()), (Words{{"你好", {"ni hao", kImportedCount}},
                                                {"电脑", {"dian nao", kImportedCount}}}));
}

// Undecodable bytes, a truncated cell dictionary and a list with no importable word all leave the
// user words as they were. An overwrite that imports nothing reports an error; a merge reports one
// only when reading the file failed.
TEST(WordImport, FilesThatGiveNothingChangeNothing) {
    const Words before = {{"你好", {"ni hao", 5}}};
    struct Case {
        const char* name;
        std::string bytes;
        ImportMode mode;
    };
    const Case kCases[] = {
        {"an undecidable encoding", "\x80\x80\xFF\n", ImportMode::overwrite},
        {"a truncated cell dictionary", std::string("\x40\x15\0\0\x44\x43\x53\x01\x01\0\0\0", 12),
         ImportMode::overwrite},
        {"no importable word, overwriting", "好 hao\nhello\n", ImportMode::overwrite},
        {"no importable word, merging", "好 hao\nhello\n", ImportMode::merge},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EnginePtr engine = engineWith(before);
        // The bytes go to readScel when looksLikeScel accepts them, and otherwise to the word-list
        // reader.
        const ReadResult read = looksLikeScel(c.bytes) ? readScel(c.bytes) : readWordList(c.bytes);
        const ImportReport report = importWords(engine.get(), read, c.mode);
        EXPECT_EQ(report.added + report.known, 0u);
        EXPECT_EQ(report.error.has_value(), c.mode == ImportMode::overwrite || read.error);
        EXPECT_EQ(userWords(engine.get()), before);
    }
}

// Export writes one line per word: text, then the reading with apostrophes between syllables, then
// the count, in the map's order. Importing that text into a new engine gives the same words, with
// readings spaced and every count at kImportedCount.
TEST(WordExport, TheListIsWhatOtherInputMethodsReadAndImportsBackTheSameWords) {
    EnginePtr source =
        engineWith({{"你好", {"ni hao", 8}}, {"绿色", {"lv se", 2}}, {"中华人民共和国", {"", 1}}});
    const ExportedList list = exportWordList(source.get());
    // A word stored without a reading leaves with the lexicon's.
    EXPECT_EQ(list.text,
              "中华人民共和国 zhong'hua'ren'min'gong'he'guo 1\n"
              "你好 ni'hao 8\n"
              "绿色 lv'se 2\n");
    EXPECT_EQ(list.words, 3u);
    EXPECT_EQ(list.skipped, 0u);

    EnginePtr target(tavo_engine_new());
    const ImportReport report =
        importWords(target.get(), readWordList(list.text), ImportMode::overwrite);
    ASSERT_FALSE(report.error) << *report.error;
    EXPECT_EQ(report.skippedCount(), 0u);
    Words expected = userWords(source.get());
    // The source stored this word with an empty reading, so the expected reading is the lexicon's,
    // spaced like the others.
    expected["中华人民共和国"].first = "zhong hua ren min gong he guo";
    for (auto& [text, word] : expected) word.second = kImportedCount;
    EXPECT_EQ(userWords(target.get()), expected);
}

}  // namespace
}  // namespace tavo::dictimport
