// Texts the C interface receives from outside that once damaged an engine: words holding NUL, tab
// or line feed, filters that are not UTF-8, typed input of any length.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "storage_test_support.h"
#include "tavocore.h"

namespace tavo::core {
namespace {

using test_support::exec;
using test_support::raw_open;
using test_support::TempDir;

// Lets a std::unique_ptr own an engine handle, so every early ASSERT return still frees the
// engine.
struct HandleDeleter {
    void operator()(TavoEngine* engine) const { tavo_engine_free(engine); }
};
using Handle = std::unique_ptr<TavoEngine, HandleDeleter>;

// Holds one string returned by the C interface and hands it back through tavo_string_free when the
// scope ends; copying is deleted so no string is freed twice.
struct Owned {
    explicit Owned(char* text) : text(text) {}
    ~Owned() { tavo_string_free(text); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    char* text;
};

// The user words as the C interface lists them; fails the test when it cannot.
std::vector<std::string> user_word_texts(TavoEngine* engine) {
    Owned listed(tavo_engine_get_user_words(engine));
    EXPECT_NE(listed.text, nullptr);
    std::vector<std::string> texts;
    if (listed.text == nullptr) return texts;
    // The listing is a JSON array of objects, and only each object's "text" field is kept, in
    // listing order, so two engines can be compared word for word.
    for (const auto& word : nlohmann::json::parse(listed.text)) texts.push_back(word["text"]);
    return texts;
}

// Export must keep working and its text must import again as the same words.
void expect_export_round_trips(TavoEngine* engine) {
    // Both the exported dictionary text and the saved counts text must still be produced after
    // hostile input was offered.
    Owned exported(tavo_engine_export_user_dict(engine));
    ASSERT_NE(exported.text, nullptr);
    Owned counts(tavo_engine_save_user_dict(engine));
    ASSERT_NE(counts.text, nullptr);
    // A fresh in-memory engine imports the exported text; the word list must come out identical,
    // so nothing refused can reappear through an export.
    Handle other(tavo_engine_new());
    EXPECT_GE(tavo_engine_import_user_dict(other.get(), exported.text, 0), 0);
    EXPECT_EQ(user_word_texts(other.get()), user_word_texts(engine));
}

class HostileTextTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Declared after dir, so dir exists before its file path is built.
    std::string db = dir.file("tavo.db");
};

// Each way a word enters is offered the good word 好词 beside words with a control character;
// only the good word may arrive, and the engine must say what it skipped.
TEST_F(HostileTextTest, WordsWithControlCharactersAreRefusedWhereverWordsEnter) {
    struct Case {
        const char* way;
        void (*offer)(TavoEngine*);
        const char* said;  // what standard error must hold
    };
    // In the first two cases each line or object with a NUL, tab, line feed, 0x01 or 0x7f is
    // skipped and counted: three of four JSON words, two of three text lines, so import_user_dict
    // reports 1 word taken.
    const Case kCases[] = {
        {"JSON import",
         [](TavoEngine* e) {
             tavo_engine_import_user_words(
                 e,
                 R"([{"text":"坏\u0000词","pinyin":"huai ci"},{"text":"好词","pinyin":"hao ci"},)"
                 R"({"text":"制\t表","pinyin":"zhi biao"},{"text":"换行","pinyin":"huan\nhang"}])",
                 1);
         },
         "[import] user words JSON: skipped 3 word(s)"},
        {"user dictionary text",
         [](TavoEngine* e) {
             EXPECT_EQ(tavo_engine_import_user_dict(
                           e, "坏\x01词\thuai ci\t2\n好词\thao ci\t2\n删\x7f除\tshan chu\n", 1),
                       1);
         },
         "[import] user dictionary text: skipped 2 word(s)"},
        {"editing",
         [](TavoEngine* e) {
             tavo_engine_update_user_word(e, "制\t表", "zhi biao", 3);
             tavo_engine_update_user_word(e, "好词", "hao ci", 3);
         },
         "[user words] not changed"},
        {"teaching",
         [](TavoEngine* e) {
             tavo_engine_learn(e, "换\n行", "huan hang");
             tavo_engine_learn(e, "好词", "hao ci");
         },
         "[learn] not learned"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.way);
        // Each case runs once in memory and once over a database file, where it must also survive
        // a flush and a reopen.
        for (const bool stored : {false, true}) {
            SCOPED_TRACE(stored ? "over a database" : "in memory");
            // Removing the file gives each run an empty database, so no word is left over from the
            // run before.
            std::filesystem::remove(db);
            Handle engine(stored ? tavo_engine_new_with_db(db.c_str()) : tavo_engine_new());
            ASSERT_NE(engine, nullptr);
            ::testing::internal::CaptureStderr();
            c.offer(engine.get());
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            if (stored) {
                // Flushing first means the reopened engine below reads what was really written, so
                // a refused word that reached the file would show up there.
                ASSERT_EQ(tavo_engine_flush(engine.get()), 0);
            }
            EXPECT_EQ(user_word_texts(engine.get()), std::vector<std::string>{"好词"});
            expect_export_round_trips(engine.get());
            if (!stored) continue;
            engine.reset(tavo_engine_new_with_db(db.c_str()));
            ASSERT_NE(engine, nullptr);
            EXPECT_EQ(user_word_texts(engine.get()), std::vector<std::string>{"好词"});
            expect_export_round_trips(engine.get());
        }
    }
}

TEST_F(HostileTextTest, CountsTextSkipsLinesWithControlCharacters) {
    Handle engine(tavo_engine_new_with_db(db.c_str()));
    ASSERT_NE(engine, nullptr);
    ::testing::internal::CaptureStderr();
    // The counts text has a word and a count per line; the line holding 0x02 is skipped and
    // reported.
    tavo_engine_load_user_dict(engine.get(), "坏\x02词\t3\n好词\t2\n");
    EXPECT_NE(
        ::testing::internal::GetCapturedStderr().find("[import] counts text: skipped 1 line(s)"),
        std::string::npos);
    ASSERT_EQ(tavo_engine_flush(engine.get()), 0);
    engine.reset(tavo_engine_new_with_db(db.c_str()));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(user_word_texts(engine.get()), std::vector<std::string>{"好词"});
    Owned counts(tavo_engine_save_user_dict(engine.get()));
    ASSERT_NE(counts.text, nullptr);
    // The saved counts text must not carry the refused byte out again.
    EXPECT_EQ(std::string(counts.text).find('\x02'), std::string::npos);
}

// Rows are written with plain SQL, past every check, holding a tab (char(9)) and a NUL (char(0));
// opening the engine must leave them out of its word list and its export.
TEST_F(HostileTextTest, RowsWrittenBeforeTheRuleAreLeftOutOfMemory) {
    { Handle create(tavo_engine_new_with_db(db.c_str())); }
    {
        // The raw connection lives in its own block, so it is closed before the engine opens the
        // file.
        auto conn = raw_open(db);
        exec(conn,
             "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
             "('制' || char(9) || '表', 'zhi biao', 2, 0, 0), ('好词', 'hao ci', 2, 0, 0);"
             "INSERT INTO user_counts (text, count, updated_at) VALUES "
             "('坏' || char(0) || '词', 4, 0), ('好词', 2, 0);");
    }
    Handle engine(tavo_engine_new_with_db(db.c_str()));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(user_word_texts(engine.get()), std::vector<std::string>{"好词"});
    expect_export_round_trips(engine.get());
}

// Adding one system word gives -1 when either the text or the reading holds a control character.
TEST_F(HostileTextTest, SystemWordsWithControlCharactersAreRefused) {
    Handle engine(tavo_engine_new_with_db(db.c_str()));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(tavo_engine_add_tavodict_word(engine.get(), "制\t表", "zhi biao", 10), -1);
    EXPECT_EQ(tavo_engine_add_tavodict_word(engine.get(), "制表", "zhi\nbiao", 10), -1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(tavo_engine_import_tavodict_dict(engine.get(),
                                               "坏\x01词\thuai ci\t5\n好词\thao ci\t5\n", 1),
              1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "[import] system dictionary text: skipped 1 line(s)"),
              std::string::npos);
    Owned exported(tavo_engine_export_tavodict_dict(engine.get()));
    ASSERT_NE(exported.text, nullptr);
    const std::string text = exported.text;
    // rfind with position 0 tests that the export begins with the good line, whose frequency field
    // is followed by a further tab.
    EXPECT_EQ(text.rfind("好词\thao ci\t5\t", 0), 0u) << text;
    EXPECT_EQ(text.find('\x01'), std::string::npos);
}

TEST_F(HostileTextTest, FilterThatIsNotUtf8GivesTheFailureValue) {
    Handle engine(tavo_engine_new_with_db(db.c_str()));
    ASSERT_NE(engine, nullptr);
    // A filter of invalid UTF-8 gets -1 from the count and nullptr from the listing, not an empty
    // result.
    EXPECT_EQ(tavo_engine_tavodict_word_count(engine.get(), "ni\xff"), -1);
    EXPECT_EQ(tavo_engine_get_tavodict_words(engine.get(), "ni\xff", 10, 0), nullptr);
    // No filter still lists everything.
    EXPECT_GE(tavo_engine_tavodict_word_count(engine.get(), nullptr), 0);
    Owned all(tavo_engine_get_tavodict_words(engine.get(), nullptr, 10, 0));
    EXPECT_NE(all.text, nullptr);
}

// Longer input is refused at once by every candidate and syllable function; the cost of input
// up to the cap is measured by the long-input benchmarks.
TEST(InputCap, InputBeyondTheCapGetsTheFailureValueAndUpToItIsServed) {
    Handle engine(tavo_engine_new());
    // Exactly TAVO_MAX_INPUT_BYTES is served; one byte more must be refused.
    const std::string at_cap(TAVO_MAX_INPUT_BYTES, 'a');
    const std::string beyond(TAVO_MAX_INPUT_BYTES + 1, 'a');
    std::string long_input;
    // 20000 copies of five letters, 100000 bytes of well-formed syllables, which every function
    // below must also refuse, so the refusal goes by length, not by content.
    for (int i = 0; i < 20000; ++i) long_input += "nihao";

    Owned served(tavo_engine_process(engine.get(), at_cap.c_str()));
    EXPECT_NE(served.text, nullptr);
    EXPECT_GT(tavo_engine_syllable_count(engine.get(), at_cap.c_str()), 0u);
    // Every candidate and syllable function gives its failure value here: nullptr, 0 or 0u.
    for (const std::string& input : {beyond, long_input}) {
        SCOPED_TRACE(input.size());
        EXPECT_EQ(tavo_engine_process(engine.get(), input.c_str()), nullptr);
        EXPECT_EQ(tavo_engine_extract_features(engine.get(), input.c_str()), nullptr);
        EXPECT_EQ(tavo_engine_segment_buffer(engine.get(), input.c_str()), nullptr);
        EXPECT_EQ(tavo_engine_is_complete_pinyin(engine.get(), input.c_str()), 0);
        EXPECT_EQ(tavo_engine_syllable_count(engine.get(), input.c_str()), 0u);
        EXPECT_EQ(tavo_engine_syllable_prefix_len(engine.get(), input.c_str(), 2), 0u);
    }
}

}  // namespace
}  // namespace tavo::core
