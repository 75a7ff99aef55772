// Every C function through the public header alone: a NULL engine, a NULL text and a text that is
// not UTF-8 give the function's documented failure value and leave the engine as it was; valid
// arguments give the documented success value, in the same tables for comparison.
#include "tavocore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::Not;
using ::testing::StartsWith;

// The unique_ptr frees its engine on every way out of a scope, including an ASSERT that returns
// early.
struct EngineDeleter {
    void operator()(TavoEngine* engine) const { tavo_engine_free(engine); }
};
using EnginePtr = std::unique_ptr<TavoEngine, EngineDeleter>;

// What a call gave back as one comparable text: "nothing" for a void function, the number, "NULL",
// or the returned text in quotes (freed here).
using Outcome = std::string;
// Unquoted, so it cannot equal any returned text, which text() always puts in quotes.
const Outcome kNothing = "nothing";
// Also unquoted: a function that returned the four characters NULL would show as "\"NULL\"" and
// not match.
const Outcome kNull = "NULL";

// Widening to long long lets int results of every function compare in one form, such as "-1".
Outcome number(long long value) {
    return std::to_string(value);
}

// The returned text is copied and then freed, so every text a test receives passes through
// tavo_string_free once; the quotes make an empty result read "\"\"", unlike a NULL.
Outcome text(char* returned) {
    if (returned == nullptr) return kNull;
    Outcome out = "\"" + std::string(returned) + "\"";
    tavo_string_free(returned);
    return out;
}

// Builds the form text() gives for an expected return value.
std::string quoted(const std::string& value) {
    return "\"" + value + "\"";
}

// The texts every text argument is tried with. Each is rejected for a different reason, so a
// check that only looks at the first byte or only at NULL lets one of them through.
struct BadText {
    // Shown by SCOPED_TRACE, so a failure names the text; escapes are spelled out because the
    // bytes themselves would not print.
    const char* label;
    // A NUL-terminated C string; nullptr stands for a NULL argument.
    const char* bytes;
};
// The last case starts with valid ASCII, so only a check that reads to the end of the text catches
// it.
const std::vector<BadText> kInvalidTexts = {
    {"invalid bytes \\xff\\xfe", "\xff\xfe"},
    {"lone continuation byte \\x80", "\x80"},
    {"overlong \\xc0\\xaf", "\xc0\xaf"},
    {"surrogate \\xed\\xa0\\x80", "\xed\xa0\x80"},
    {"truncated sequence ni\\xe4\\xbd", "ni\xe4\xbd"},
};
// NULL first and then every invalid text; for the filter arguments, where NULL is a valid value,
// kInvalidTexts is used alone.
const std::vector<BadText> kBadTexts = [] {
    std::vector<BadText> texts{{"NULL", nullptr}};
    texts.insert(texts.end(), kInvalidTexts.begin(), kInvalidTexts.end());
    return texts;
}();

// A small system dictionary, so that an engine over a copy of the database opens quickly.
constexpr const char* kSystemWords =
    "你\tni\t1000\t1\n好\thao\t900\t1\n你好\tni hao\t1500\t1\n不好\tbu hao\t300\t1\n"
    "是\tshi\t1200\t1\n中国\tzhong guo\t1300\t1\n中\tzhong\t700\t1\n国\tguo\t600\t1\n"
    "只\tzhi\t500\t1\n字\tzi\t400\t1\n学习\txue xi\t200\t1\n方法\tfang fa\t150\t1\n"
    "行\txing\t800\t1\n行\thang\t700\t0\n";

// An engine with the folder it may write in; `db` is empty for an engine in memory.
struct Bench {
    // Owns the engine: when a Bench goes out of scope the engine is freed.
    EnginePtr engine;
    // Also searched by observe(), so a file the call creates in it shows up.
    fs::path folder;
    fs::path db;

    // The raw pointer for the C calls; the Bench keeps ownership.
    TavoEngine* e() const { return engine.get(); }
};

// What a case expects of the engine after its call; the two loops that run cases read it
// differently.
enum class Effect {
    kUntouched,  // the engine, its folder and the per-user folder are as before
    // Used where a call with a bad text may still act on its other arguments: the engine must end
    // as the same call with NULL would leave it, not as before.
    kAsIfNull,   // the engine ends as it would after the same call with NULL for the text
    kChanged,    // the call changed what a caller can see
    // The engine is gone after the call, so it is not observed again.
    kFreed,      // the call freed the engine; its outcome says what was left
};

// One text argument of one function: `call` passes `bad` as that argument and valid values for
// the others.
struct TextCase {
    const char* name;
    // Called with one bad text at a time; it must build any paths from the Bench it is given.
    std::function<Outcome(Bench&, const char* bad)> call;
    Outcome expected;
    // Most text arguments must leave the engine exactly as it was.
    Effect effect = Effect::kUntouched;
};

// Sets an environment variable (NULL unsets it) until the end of the scope.
class ScopedEnv {
  public:
    // The old value is copied into a std::string before set(), since setenv may overwrite the
    // memory getenv pointed at; with no old value, old_ stays empty.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        set(value);
    }
    // With no old value the variable is unset again, so a variable that was absent stays absent.
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    // Copying would make two objects restore the same variable, the later restoring a value the
    // earlier had already replaced.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // A NULL value unsets the variable; setenv's 1 replaces any existing value.
    void set(const char* value) {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// Atomic because the callback may run on a worker thread, which EmbeddingCallback waits for by
// freeing the engine.
std::atomic<int> embedding_calls{0};

// Returning nullptr gives the engine no vector; only the count matters to the test.
char* count_embedding_call(const char*) {
    ++embedding_calls;
    return nullptr;  // no vector: only the call is of interest
}

class CInterfaceTest : public ::testing::Test {
  protected:
    // Builds once for all tests: a temporary root, environment variables pointing the per-user
    // folders into it, a base database that every db_engine() copies, and a seed database for the
    // sync and copy cases.
    static void SetUpTestSuite() {
        // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed; a
        // NULL result means no folder was made.
        std::string pattern = (fs::temp_directory_path() / "tavo-c-interface-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Held through a pointer, which stays null when the ASSERT above returns, so
        // TearDownTestSuite knows nothing was set up.
        root_ = new fs::path(pattern);
        // The per-user folder exists, so a stray write to it would show in observe().
        fs::create_directories(*root_ / "home");
        fs::create_directories(*root_ / "data" / "tavo");
        // HOME and XDG_DATA_HOME point into the root, so nothing the engine writes per user lands
        // outside it and observe() sees any such file.
        home_ = new ScopedEnv("HOME", (*root_ / "home").c_str());
        data_home_ = new ScopedEnv("XDG_DATA_HOME", (*root_ / "data").c_str());
        // The other per-user folders lie under HOME, which observe() looks at.
        config_home_ = new ScopedEnv("XDG_CONFIG_HOME", nullptr);
        state_home_ = new ScopedEnv("XDG_STATE_HOME", nullptr);

        // kSystemWords has fourteen lines, so the import must report 14; a commit and a learned
        // word then give the base user data (你好 and 中字) that later cases expect, and the flush
        // writes it all to the file before the engine closes.
        EnginePtr base(tavo_engine_new_with_db(base_db().c_str()));
        ASSERT_NE(base, nullptr);
        ASSERT_EQ(tavo_engine_import_tavodict_dict(base.get(), kSystemWords, 1), 14);
        tavo_engine_commit_with_pinyin(base.get(), "你好", "ni hao", "nihao", 1);
        tavo_engine_learn(base.get(), "中字", "zhong zi");
        ASSERT_EQ(tavo_engine_flush(base.get()), 0);

        // The seed holds 新, which the base lacks, and 你, which it has; the copy case later counts
        // 2 words in a copy of it.
        EnginePtr seed(tavo_engine_new_with_db(seed_db().c_str()));
        ASSERT_NE(seed, nullptr);
        ASSERT_EQ(
            tavo_engine_import_tavodict_dict(seed.get(), "新\txin\t500\t1\n你\tni\t1\t1\n", 1), 2);
    }

    // The variables are restored in the reverse of the order they were set, then the root and all
    // under it are removed; removal errors are ignored.
    static void TearDownTestSuite() {
        // Nothing was created when setup failed before the root existed.
        if (root_ == nullptr) return;
        delete state_home_;
        delete config_home_;
        delete data_home_;
        delete home_;
        std::error_code ignored;
        fs::remove_all(*root_, ignored);
        delete root_;
    }

    // Returned by value, so a caller never holds a pointer into the static.
    static fs::path root() { return *root_; }
    static fs::path base_db() { return *root_ / "base.db"; }
    static fs::path seed_db() { return *root_ / "seed.db"; }

    // A new folder of its own for one engine.
    static fs::path new_folder() {
        // Counts up across the whole suite, so each Bench gets a folder no other engine uses.
        static int made = 0;
        fs::path folder = *root_ / "rows" / std::to_string(++made);
        fs::create_directories(folder);
        return folder;
    }

    // The empty db path marks an engine with no database file.
    static Bench memory_engine() { return {EnginePtr(tavo_engine_new()), new_folder(), {}}; }

    // An engine over a copy of the small database, flushed so that it reports clean, with one
    // fuzzy flag on so that resetting the flags would change the candidates of "zi".
    static Bench db_engine() {
        // The engine is placed after the Bench is built, so its folder exists before the copy
        // lands in it.
        Bench bench{nullptr, new_folder(), {}};
        bench.db = bench.folder / "user.db";
        // Each engine works on its own copy, so no case changes the base another case starts from.
        fs::copy_file(base_db(), bench.db);
        bench.engine.reset(tavo_engine_new_with_db(bench.db.c_str()));
        // EXPECT instead of ASSERT, since an ASSERT cannot return a Bench; callers check the
        // engine for null themselves.
        if (bench.engine) {
            EXPECT_EQ(tavo_engine_set_fuzzy_config(bench.e(), "z_zh"), 0);
            // The flush leaves the engine clean, so a case that reports dirty 1 afterwards shows
            // its own change.
            EXPECT_EQ(tavo_engine_flush(bench.e()), 0);
            EXPECT_EQ(tavo_engine_is_dirty(bench.e()), 0);
        }
        return bench;
    }

    // Everything about an engine a caller can see, and the files in its folder and in the per-user
    // folder.
    static std::vector<std::string> observe(const Bench& bench) {
        // Each line of state becomes one string, so two observations compare as whole vectors and
        // a failure shows which line differs.
        TavoEngine* engine = bench.e();
        std::vector<std::string> seen;
        seen.push_back("dirty " + number(tavo_engine_is_dirty(engine)));
        // The probes are what lets every setting changed by a kChanged case show: each call's
        // candidate list becomes one entry.
        for (const char* probe : {"nihao", "zi", "hao", "xing", "bnhao", "fongse"}) {
            seen.push_back(text(tavo_engine_process(engine, probe)));
        }
        seen.push_back(text(tavo_engine_extract_features(engine, "hao")));
        seen.push_back(text(tavo_engine_get_user_words(engine)));
        // The user dictionary as text shows learned words and their values even where the
        // candidate lists do not change.
        seen.push_back(text(tavo_engine_save_user_dict(engine)));
        seen.push_back(text(tavo_engine_export_tavodict_dict(engine)));
        // Reads -1 for an engine without a database.
        seen.push_back(number(tavo_engine_tavodict_count(engine)));
        // Relative paths are recorded, so a file created or removed in the engine's folder or in
        // the per-user folders changes the vector.
        for (const fs::path& folder : {bench.folder, *root_ / "home", *root_ / "data"}) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                seen.push_back(fs::relative(entry.path(), folder).string());
            }
        }
        return seen;
    }

    // Tries `c` with every text of `bad_texts` and checks the outcome and the engine after it.
    static void check(const TextCase& c, const std::vector<BadText>& bad_texts) {
        // Two modes. For kAsIfNull a reference engine gets the call with NULL, then each bad text
        // gets a fresh engine that must end in the same observed state. Otherwise one engine takes
        // every bad text in turn and must stay as it was first observed.
        SCOPED_TRACE(c.name);
        if (c.effect == Effect::kAsIfNull) {
            // A fresh engine per bad text, since the NULL call itself may change the engine and
            // the states are compared with that change in place.
            Bench reference = db_engine();
            ASSERT_NE(reference.engine, nullptr);
            EXPECT_EQ(c.call(reference, nullptr), c.expected);
            const auto expected_state = observe(reference);
            for (const BadText& bad : bad_texts) {
                SCOPED_TRACE(bad.label);
                Bench bench = db_engine();
                ASSERT_NE(bench.engine, nullptr);
                EXPECT_EQ(c.call(bench, bad.bytes), c.expected);
                EXPECT_EQ(observe(bench), expected_state);
            }
            return;
        }
        // Reusing one engine for every bad text also catches a change that only adds up over
        // several calls.
        Bench bench = db_engine();
        ASSERT_NE(bench.engine, nullptr);
        const auto before = observe(bench);
        for (const BadText& bad : bad_texts) {
            SCOPED_TRACE(bad.label);
            EXPECT_EQ(c.call(bench, bad.bytes), c.expected);
            EXPECT_EQ(observe(bench), before);
        }
    }

  private:
    static inline fs::path* root_ = nullptr;
    static inline ScopedEnv* home_ = nullptr;
    static inline ScopedEnv* data_home_ = nullptr;
    static inline ScopedEnv* config_home_ = nullptr;
    static inline ScopedEnv* state_home_ = nullptr;
};

// ---- a NULL engine

struct NullEngineCase {
    // Shown by SCOPED_TRACE for the failing case.
    const char* name;
    // Calls one function with a NULL engine and valid values for the other arguments.
    std::function<Outcome()> call;
    // The failure value each function must give for a NULL engine; the numbers differ by function,
    // such as "0" for flush and "-1" for tavodict_count.
    Outcome expected;
};

// Every function that takes an engine is called with NULL; each must return its failure value
// without crashing.
TEST_F(CInterfaceTest, NullEngine) {
    // Kept for the whole test, since the sync lambdas capture it by reference and use its c_str().
    const std::string seed = seed_db().string();
    const NullEngineCase cases[] = {
        {"tavo_engine_free",
         [] {
             tavo_engine_free(nullptr);
             return kNothing;
         },
         kNothing},
        {"tavo_string_free",
         [] {
             tavo_string_free(nullptr);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_process", [] { return text(tavo_engine_process(nullptr, "nihao")); }, kNull},
        {"tavo_engine_extract_features",
         [] { return text(tavo_engine_extract_features(nullptr, "nihao")); }, kNull},
        {"tavo_engine_clear_context",
         [] {
             tavo_engine_clear_context(nullptr);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_is_complete_pinyin",
         [] { return number(tavo_engine_is_complete_pinyin(nullptr, "nihao")); }, "0"},
        {"tavo_engine_segment_buffer",
         [] { return text(tavo_engine_segment_buffer(nullptr, "nihao")); }, kNull},
        {"tavo_engine_syllable_count",
         [] { return number(tavo_engine_syllable_count(nullptr, "nihao")); }, "0"},
        {"tavo_engine_syllable_prefix_len",
         [] { return number(tavo_engine_syllable_prefix_len(nullptr, "nihao", 1)); }, "0"},
        {"tavo_engine_set_max_corrections",
         [] {
             tavo_engine_set_max_corrections(nullptr, 0);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_set_smart_correction_enabled",
         [] {
             tavo_engine_set_smart_correction_enabled(nullptr, 0);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_set_keyboard_correction_enabled",
         [] {
             tavo_engine_set_keyboard_correction_enabled(nullptr, 0);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_set_phonetic_correction_enabled",
         [] {
             tavo_engine_set_phonetic_correction_enabled(nullptr, 0);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_set_fuzzy_config",
         [] { return number(tavo_engine_set_fuzzy_config(nullptr, "")); }, "-1"},
        {"tavo_engine_set_ranker_weights",
         [] { return number(tavo_engine_set_ranker_weights(nullptr, "0,0,0,0,0,0,0")); }, "0"},
        {"tavo_engine_commit",
         [] {
             tavo_engine_commit(nullptr, "你好");
             return kNothing;
         },
         kNothing},
        {"tavo_engine_commit_with_pinyin",
         [] {
             tavo_engine_commit_with_pinyin(nullptr, "你好", "ni hao", "nihao", 1);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_commit_with_solidify",
         [] {
             tavo_engine_commit_with_solidify(nullptr, "中国字", "zhong guo zi", "zhongguozi", 1,
                                              1);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_learn",
         [] {
             tavo_engine_learn(nullptr, "国字", "guo zi");
             return kNothing;
         },
         kNothing},
        {"tavo_engine_record_bigram_weighted",
         [] {
             tavo_engine_record_bigram_weighted(nullptr, "你", "好", 5);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_recompute_modulators",
         [] {
             tavo_engine_recompute_modulators(nullptr);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_set_auto_solidify_threshold",
         [] {
             tavo_engine_set_auto_solidify_threshold(nullptr, 1);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_set_input_mapping_enabled",
         [] {
             tavo_engine_set_input_mapping_enabled(nullptr, 0);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_remove",
         [] {
             tavo_engine_remove(nullptr, "你好");
             return kNothing;
         },
         kNothing},
        {"tavo_engine_flush", [] { return number(tavo_engine_flush(nullptr)); }, "0"},
        {"tavo_engine_is_dirty", [] { return number(tavo_engine_is_dirty(nullptr)); }, "0"},
        {"tavo_engine_reload_tavodict_dict",
         [] { return number(tavo_engine_reload_tavodict_dict(nullptr)); }, "-1"},
        {"tavo_engine_flatten_freq_and_reload",
         [] { return number(tavo_engine_flatten_freq_and_reload(nullptr)); }, "0"},
        {"tavo_engine_decrypt_db_if_needed",
         [] { return number(tavo_engine_decrypt_db_if_needed(nullptr)); }, "-1"},
        {"tavo_engine_add_tavodict_word",
         [] { return number(tavo_engine_add_tavodict_word(nullptr, "新词", "xin ci", 100)); },
         "-1"},
        {"tavo_engine_update_tavodict_word",
         [] {
             // Valid texts are passed everywhere else, so the NULL engine is the only reason for
             // the failure value.
             return number(tavo_engine_update_tavodict_word(nullptr, "学习", "xue xi", "学会",
                                                            "xue hui", 100));
         },
         "-1"},
        {"tavo_engine_delete_tavodict_word",
         [] { return number(tavo_engine_delete_tavodict_word(nullptr, "学习", "xue xi")); }, "-1"},
        {"tavo_engine_get_tavodict_words",
         [] { return text(tavo_engine_get_tavodict_words(nullptr, nullptr, 10, 0)); }, kNull},
        {"tavo_engine_tavodict_count", [] { return number(tavo_engine_tavodict_count(nullptr)); },
         "-1"},
        {"tavo_engine_tavodict_word_count",
         [] { return number(tavo_engine_tavodict_word_count(nullptr, nullptr)); }, "-1"},
        {"tavo_engine_check_tavodict_sync_needed",
         [&] { return number(tavo_engine_check_tavodict_sync_needed(nullptr, seed.c_str())); },
         "0"},
        {"tavo_engine_sync_tavodict",
         [&] { return number(tavo_engine_sync_tavodict(nullptr, seed.c_str())); }, "-1"},
        {"tavo_engine_export_tavodict_dict",
         [] { return text(tavo_engine_export_tavodict_dict(nullptr)); }, kNull},
        {"tavo_engine_import_tavodict_dict",
         [] { return number(tavo_engine_import_tavodict_dict(nullptr, "新\txin\t500\t1", 1)); },
         "-1"},
        {"tavo_engine_export_user_dict", [] { return text(tavo_engine_export_user_dict(nullptr)); },
         kNull},
        {"tavo_engine_reading_for_text",
         [] { return text(tavo_engine_reading_for_text(nullptr, "中国")); }, kNull},
        {"tavo_engine_import_user_dict",
         [] { return number(tavo_engine_import_user_dict(nullptr, "新词\txin ci\t3\n", 0)); },
         "-1"},
        {"tavo_engine_import_user_words",
         [] {
             tavo_engine_import_user_words(nullptr, "[]", 0);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_get_user_words", [] { return text(tavo_engine_get_user_words(nullptr)); },
         kNull},
        {"tavo_engine_update_user_word",
         [] {
             tavo_engine_update_user_word(nullptr, "新词", "xin ci", 3);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_delete_user_word",
         [] {
             tavo_engine_delete_user_word(nullptr, "中字");
             return kNothing;
         },
         kNothing},
        {"tavo_engine_clear_user_words",
         [] {
             tavo_engine_clear_user_words(nullptr);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_cleanup_single_char_user_words",
         [] { return number(tavo_engine_cleanup_single_char_user_words(nullptr)); }, "-1"},
        {"tavo_engine_clear_input_mappings",
         [] {
             tavo_engine_clear_input_mappings(nullptr);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_save_user_dict", [] { return text(tavo_engine_save_user_dict(nullptr)); },
         kNull},
        {"tavo_engine_load_user_dict",
         [] {
             tavo_engine_load_user_dict(nullptr, "你好\t5\n");
             return kNothing;
         },
         kNothing},
    };
    // A fresh bystander per case, so a side effect of one case cannot hide that of another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A live engine beside the call shows that the call reached no other engine or file.
        Bench bystander = db_engine();
        ASSERT_NE(bystander.engine, nullptr);
        const auto before = observe(bystander);
        // With a valid engine beside it, a NULL-engine call that fell back on some shared or
        // default engine would change the bystander.
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(observe(bystander), before);
    }
}

// ---- NULL and non-UTF-8 texts

// A path in the engine's folder named after `bad`, so that a file created for it would show.
std::optional<std::string> path_named(const Bench& bench, const char* bad) {
    // NULL stays NULL; any other bad text becomes part of a file name in the engine's folder.
    if (bad == nullptr) return std::nullopt;
    return (bench.folder / (std::string(bad) + ".db")).string();
}

// Turns an absent path back into a NULL argument, so the path cases get the same NULL as the
// others.
const char* c_str(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// Each text argument of each function is tried with NULL and every invalid text; valid values fill
// the other arguments.
TEST_F(CInterfaceTest, TextArguments) {
    const TextCase cases[] = {
        {"tavo_engine_tavodict_count_at_path(path)",
         [](Bench& b, const char* bad) {
             // A path with invalid bytes is rejected with -1 and creates no file named after it.
             return number(tavo_engine_tavodict_count_at_path(c_str(path_named(b, bad))));
         },
         "-1"},
        {"tavo_engine_copy_seed_database(seed)",
         [](Bench& b, const char* bad) {
             // The destination is valid; a copy that went ahead would leave copy.db in the folder.
             return number(tavo_engine_copy_seed_database(c_str(path_named(b, bad)),
                                                          (b.folder / "copy.db").c_str()));
         },
         "-1"},
        {"tavo_engine_copy_seed_database(path)",
         [](Bench& b, const char* bad) {
             // The source is the engine's own database, so only the bad destination can make the
             // call fail.
             return number(tavo_engine_copy_seed_database(b.db.c_str(), c_str(path_named(b, bad))));
         },
         "-1"},
        {"tavo_engine_new_with_db(path)",
         [](Bench& b, const char* bad) {
             // An engine opened here is freed at the end of the lambda; "an engine" would already
             // fail the case.
             EnginePtr opened(tavo_engine_new_with_db(c_str(path_named(b, bad))));
             return opened ? Outcome("an engine") : kNull;
         },
         kNull},
        {"tavo_engine_process(input)",
         [](Bench& b, const char* bad) { return text(tavo_engine_process(b.e(), bad)); }, kNull},
        {"tavo_engine_extract_features(input)",
         [](Bench& b, const char* bad) { return text(tavo_engine_extract_features(b.e(), bad)); },
         kNull},
        {"tavo_engine_is_complete_pinyin(input)",
         [](Bench& b, const char* bad) {
             // 0 here is the same value a NULL engine gives.
             return number(tavo_engine_is_complete_pinyin(b.e(), bad));
         },
         "0"},
        {"tavo_engine_segment_buffer(input)",
         [](Bench& b, const char* bad) { return text(tavo_engine_segment_buffer(b.e(), bad)); },
         kNull},
        {"tavo_engine_syllable_count(input)",
         [](Bench& b, const char* bad) { return number(tavo_engine_syllable_count(b.e(), bad)); },
         "0"},
        {"tavo_engine_syllable_prefix_len(input)",
         [](Bench& b, const char* bad) {
             return number(tavo_engine_syllable_prefix_len(b.e(), bad, 1));
         },
         "0"},
        {"tavo_engine_set_fuzzy_config(flags)",
         [](Bench& b, const char* bad) { return number(tavo_engine_set_fuzzy_config(b.e(), bad)); },
         "-1"},
        {"tavo_engine_set_ranker_weights(weights)",
         [](Bench& b, const char* bad) {
             // Rejected weights give 0, the same value as a NULL engine.
             return number(tavo_engine_set_ranker_weights(b.e(), bad));
         },
         "0"},
        {"tavo_engine_commit(text)",
         [](Bench& b, const char* bad) {
             tavo_engine_commit(b.e(), bad);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_commit_with_pinyin(text)",
         [](Bench& b, const char* bad) {
             tavo_engine_commit_with_pinyin(b.e(), bad, "ni hao", "nihao", 1);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_commit_with_pinyin(pinyin)",
         [](Bench& b, const char* bad) {
             // Marked kAsIfNull: the text 好 is valid, so the call may still act on it, as long as
             // a bad reading acts as NULL does.
             tavo_engine_commit_with_pinyin(b.e(), "好", bad, "hao", 1);
             return kNothing;
         },
         kNothing, Effect::kAsIfNull},
        {"tavo_engine_commit_with_pinyin(input)",
         [](Bench& b, const char* bad) {
             // The input is what was typed; a bad input must act as NULL input, while 你好 and its
             // reading are still valid.
             tavo_engine_commit_with_pinyin(b.e(), "你好", "ni hao", bad, 1);
             return kNothing;
         },
         kNothing, Effect::kAsIfNull},
        {"tavo_engine_commit_with_solidify(text)",
         [](Bench& b, const char* bad) {
             tavo_engine_commit_with_solidify(b.e(), bad, "zhong guo zi", "zhongguozi", 1, 1);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_commit_with_solidify(pinyin)",
         [](Bench& b, const char* bad) {
             // As with commit_with_pinyin, the text 中国字 may still be acted on; only a bad reading
             // must match NULL.
             tavo_engine_commit_with_solidify(b.e(), "中国字", bad, "zhongguozi", 1, 1);
             return kNothing;
         },
         kNothing, Effect::kAsIfNull},
        {"tavo_engine_commit_with_solidify(input)",
         [](Bench& b, const char* bad) {
             tavo_engine_commit_with_solidify(b.e(), "中国字", "zhong guo zi", bad, 1, 1);
             return kNothing;
         },
         kNothing, Effect::kAsIfNull},
        {"tavo_engine_learn(text)",
         [](Bench& b, const char* bad) {
             // A bad text must not be learned; the reading is valid.
             tavo_engine_learn(b.e(), bad, "guo zi");
             return kNothing;
         },
         kNothing},
        {"tavo_engine_learn(pinyin)",
         [](Bench& b, const char* bad) {
             tavo_engine_learn(b.e(), "国字", bad);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_record_bigram_weighted(prev)",
         [](Bench& b, const char* bad) {
             tavo_engine_record_bigram_weighted(b.e(), bad, "好", 5);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_record_bigram_weighted(next)",
         [](Bench& b, const char* bad) {
             tavo_engine_record_bigram_weighted(b.e(), "你", bad, 5);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_remove(text)",
         [](Bench& b, const char* bad) {
             tavo_engine_remove(b.e(), bad);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_add_tavodict_word(word)",
         [](Bench& b, const char* bad) {
             // -1, the same as with a NULL engine or an engine without a database.
             return number(tavo_engine_add_tavodict_word(b.e(), bad, "xin ci", 100));
         },
         "-1"},
        {"tavo_engine_add_tavodict_word(pinyin)",
         [](Bench& b, const char* bad) {
             return number(tavo_engine_add_tavodict_word(b.e(), "新词", bad, 100));
         },
         "-1"},
        {"tavo_engine_update_tavodict_word(old_word)",
         [](Bench& b, const char* bad) {
             // Each of the four texts of an update is tried in turn while the other three stay
             // valid.
             return number(
                 tavo_engine_update_tavodict_word(b.e(), bad, "xue xi", "学会", "xue hui", 100));
         },
         "-1"},
        {"tavo_engine_update_tavodict_word(old_pinyin)",
         [](Bench& b, const char* bad) {
             return number(
                 tavo_engine_update_tavodict_word(b.e(), "学习", bad, "学会", "xue hui", 100));
         },
         "-1"},
        {"tavo_engine_update_tavodict_word(new_word)",
         [](Bench& b, const char* bad) {
             return number(
                 tavo_engine_update_tavodict_word(b.e(), "学习", "xue xi", bad, "xue hui", 100));
         },
         "-1"},
        {"tavo_engine_update_tavodict_word(new_pinyin)",
         [](Bench& b, const char* bad) {
             return number(
                 tavo_engine_update_tavodict_word(b.e(), "学习", "xue xi", "学会", bad, 100));
         },
         "-1"},
        {"tavo_engine_delete_tavodict_word(word)",
         [](Bench& b, const char* bad) {
             return number(tavo_engine_delete_tavodict_word(b.e(), bad, "xue xi"));
         },
         "-1"},
        {"tavo_engine_delete_tavodict_word(pinyin)",
         [](Bench& b, const char* bad) {
             return number(tavo_engine_delete_tavodict_word(b.e(), "学习", bad));
         },
         "-1"},
        {"tavo_engine_check_tavodict_sync_needed(seed_path)",
         [](Bench& b, const char* bad) {
             // 0 means no sync is needed, so a bad seed path is never reported as a seed to sync.
             return number(
                 tavo_engine_check_tavodict_sync_needed(b.e(), c_str(path_named(b, bad))));
         },
         "0"},
        {"tavo_engine_sync_tavodict(seed_path)",
         [](Bench& b, const char* bad) {
             // A bad seed path must fail before the word table is touched.
             return number(tavo_engine_sync_tavodict(b.e(), c_str(path_named(b, bad))));
         },
         "-1"},
        {"tavo_engine_import_tavodict_dict(text)",
         [](Bench& b, const char* bad) {
             // A bad dictionary text imports nothing and gives -1 instead of a count.
             return number(tavo_engine_import_tavodict_dict(b.e(), bad, 1));
         },
         "-1"},
        {"tavo_engine_import_user_dict(text)",
         [](Bench& b, const char* bad) {
             return number(tavo_engine_import_user_dict(b.e(), bad, 0));
         },
         "-1"},
        {"tavo_engine_reading_for_text(text)",
         [](Bench& b, const char* bad) { return text(tavo_engine_reading_for_text(b.e(), bad)); },
         kNull},
        {"tavo_engine_import_user_words(json)",
         [](Bench& b, const char* bad) {
             // No return value, so only the unchanged engine shows that the JSON was rejected.
             tavo_engine_import_user_words(b.e(), bad, 0);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_update_user_word(text)",
         [](Bench& b, const char* bad) {
             tavo_engine_update_user_word(b.e(), bad, "xin ci", 3);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_update_user_word(pinyin)",
         [](Bench& b, const char* bad) {
             // 中字 is already a user word, so an update that took the bad reading would show in
             // get_user_words.
             tavo_engine_update_user_word(b.e(), "中字", bad, 3);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_delete_user_word(text)",
         [](Bench& b, const char* bad) {
             tavo_engine_delete_user_word(b.e(), bad);
             return kNothing;
         },
         kNothing},
        {"tavo_engine_load_user_dict(text)",
         [](Bench& b, const char* bad) {
             // A bad text must leave the user dictionary as it was, not replace it with nothing.
             tavo_engine_load_user_dict(b.e(), bad);
             return kNothing;
         },
         kNothing},
    };
    // Every case runs against NULL as well as every invalid text.
    for (const TextCase& c : cases) check(c, kBadTexts);
}

// The filter may be NULL (all words), but a filter that is not UTF-8 is a failure, never read as
// no filter (which would list every word).
TEST_F(CInterfaceTest, AFilterThatIsNotUtf8Fails) {
    // Only invalid texts, since NULL is a valid filter.
    const TextCase cases[] = {
        {"tavo_engine_get_tavodict_words(filter)",
         [](Bench& b, const char* bad) {
             // NULL, instead of the list every word would give if the filter were ignored.
             return text(tavo_engine_get_tavodict_words(b.e(), bad, 100, 0));
         },
         kNull},
        {"tavo_engine_tavodict_word_count(filter)",
         [](Bench& b, const char* bad) {
             // -1, not the 14 a missing filter would count.
             return number(tavo_engine_tavodict_word_count(b.e(), bad));
         },
         "-1"},
    };
    for (const TextCase& c : cases) check(c, kInvalidTexts);
}

// ---- valid arguments

enum class On { kMemory, kDb };

struct ValidCase {
    // Shown by SCOPED_TRACE and names the behavior checked where a function has more than one
    // case.
    const char* name;
    // Chooses between an engine in memory and an engine over a copy of the base database.
    On on;
    // Its changes are part of the state observed before the call, so they do not count as the
    // call's own.
    std::function<void(Bench&)> setup;  // runs before the engine is first observed; may be empty
    std::function<Outcome(Bench&)> call;
    // A gMock matcher: a plain Outcome means equality, and the others accept results where only
    // part is fixed, such as frequencies.
    Matcher<const Outcome&> expected;
    // Checked against the state observed after the call; kAsIfNull and kFreed skip that check.
    Effect effect;
};

// Each function with valid arguments: its result must match and, by its effect, the engine must
// change or stay as it was.
TEST_F(CInterfaceTest, ValidArguments) {
    const std::string seed = seed_db().string();
    const std::string data_home = (root() / "data").string();
    const std::string home = (root() / "home").string();
    // An empty std::function; the loop checks it and runs no setup.
    const auto none = std::function<void(Bench&)>();
    const ValidCase cases[] = {
        {"tavo_engine_new", On::kMemory, none,
         [](Bench&) {
             // A second engine of its own, so the Bench's engine is left as it was.
             EnginePtr made(tavo_engine_new());
             // Without a database the table count is -1, which tells it from an engine over one.
             return made ? "an engine, table count " + number(tavo_engine_tavodict_count(made.get()))
                         : kNull;
         },
         "an engine, table count -1", Effect::kUntouched},
        {"tavo_engine_free closes without flushing", On::kDb,
         [](Bench& b) { tavo_engine_learn(b.e(), "国字", "guo zi"); },
         [](Bench& b) {
             // release() hands the engine to tavo_engine_free so the Bench does not free it again.
             // 国字 was learned in setup but not flushed, so the reopened file still has the flushed
             // 中字 and lacks 国字.
             tavo_engine_free(b.engine.release());
             EnginePtr reopened(tavo_engine_new_with_db(b.db.c_str()));
             return reopened ? text(tavo_engine_get_user_words(reopened.get())) : kNull;
         },
         AllOf(HasSubstr("中字"), Not(HasSubstr("国字"))), Effect::kFreed},
        // A leak or a release that does not match the allocation fails under the sanitizers.
        {"tavo_string_free", On::kMemory, none,
         [](Bench& b) {
             // Only a matching allocation and release pass under the sanitizers; the engine itself
             // is not changed.
             tavo_string_free(tavo_engine_segment_buffer(b.e(), "nihao"));
             return kNothing;
         },
         kNothing, Effect::kUntouched},
        {"tavo_engine_tavodict_count_at_path", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_tavodict_count_at_path(b.db.c_str())); }, "14",
         Effect::kUntouched},
        {"tavo_engine_user_folder from XDG_DATA_HOME", On::kMemory, none,
         [&](Bench&) {
             // An absolute XDG_DATA_HOME is used directly, with tavo appended.
             ScopedEnv xdg("XDG_DATA_HOME", data_home.c_str());
             return text(tavo_engine_user_folder());
         },
         quoted(data_home + "/tavo"), Effect::kUntouched},
        {"tavo_engine_user_folder from HOME when XDG_DATA_HOME is relative", On::kMemory, none,
         [&](Bench&) {
             // A relative value is ignored and HOME/.local/share is used instead.
             ScopedEnv xdg("XDG_DATA_HOME", "data");
             return text(tavo_engine_user_folder());
         },
         quoted(home + "/.local/share/tavo"), Effect::kUntouched},
        {"tavo_engine_user_folder from HOME when XDG_DATA_HOME is empty", On::kMemory, none,
         [](Bench&) {
             // An empty value falls back to HOME in the same way.
             ScopedEnv xdg("XDG_DATA_HOME", "");
             return text(tavo_engine_user_folder());
         },
         quoted(home + "/.local/share/tavo"), Effect::kUntouched},
        {"tavo_engine_user_folder without XDG_DATA_HOME and HOME", On::kMemory, none,
         [](Bench&) {
             // With neither variable there is no folder to name, so the result is NULL.
             ScopedEnv xdg("XDG_DATA_HOME", nullptr);
             ScopedEnv no_home("HOME", nullptr);
             return text(tavo_engine_user_folder());
         },
         kNull, Effect::kUntouched},
        {"tavo_engine_user_config_folder from XDG_CONFIG_HOME", On::kMemory, none,
         [&](Bench&) {
             // Pointed at the data folder only to have an absolute path that differs from the
             // fallback under HOME.
             ScopedEnv xdg("XDG_CONFIG_HOME", data_home.c_str());
             return text(tavo_engine_user_config_folder());
         },
         quoted(data_home + "/tavo"), Effect::kUntouched},
        {"tavo_engine_user_state_folder from HOME", On::kMemory, none,
         [](Bench&) { return text(tavo_engine_user_state_folder()); },
         quoted(home + "/.local/state/tavo"), Effect::kUntouched},
        {"tavo_engine_copy_seed_database copies once", On::kMemory, none,
         [&](Bench& b) {
             // The copy lies in the Bench's folder, so the new file is what makes this case
             // kChanged.
             const std::string copy = (b.folder / "copy.db").string();
             // The first copy returns 1; the second finds the target there and returns 0; the copy
             // counts the seed's 2 words.
             const int first = tavo_engine_copy_seed_database(seed.c_str(), copy.c_str());
             const int second = tavo_engine_copy_seed_database(seed.c_str(), copy.c_str());
             return number(first) + " then " + number(second) + ", " +
                    number(tavo_engine_tavodict_count_at_path(copy.c_str())) + " words";
         },
         "1 then 0, 2 words", Effect::kChanged},
        {"tavo_engine_process", On::kMemory, none,
         [](Bench& b) { return text(tavo_engine_process(b.e(), "nihao")); },
         StartsWith(R"("[{"text":"你好","freq":)"), Effect::kUntouched},
        {"tavo_engine_process with no candidate", On::kMemory, none,
         [](Bench& b) { return text(tavo_engine_process(b.e(), "")); }, quoted("[]"),
         Effect::kUntouched},
        {"tavo_engine_extract_features", On::kMemory, none,
         [](Bench& b) { return text(tavo_engine_extract_features(b.e(), "nihao")); },
         StartsWith(R"("[{"text":"你好","features":{"base":)"), Effect::kUntouched},
        {"tavo_engine_clear_context", On::kMemory,
         [](Bench& b) {
             // The pair 你 → 好 and a context ending on 你 give 好 a pair bonus for "hao".
             for (const char* committed : {"你", "好", "你"}) tavo_engine_commit(b.e(), committed);
         },
         [](Bench& b) {
             // Setup committed 你, 好, 你, which gives 好 a pair bonus for "hao"; clearing the context
             // drops it, which shows in the "hao" probe.
             tavo_engine_clear_context(b.e());
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_is_complete_pinyin", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_is_complete_pinyin(b.e(), "nihao")); }, "1",
         Effect::kUntouched},
        {"tavo_engine_segment_buffer", On::kMemory, none,
         [](Bench& b) { return text(tavo_engine_segment_buffer(b.e(), "nihao")); },
         quoted("ni'hao"), Effect::kUntouched},
        {"tavo_engine_syllable_count", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_syllable_count(b.e(), "nihao")); }, "2",
         Effect::kUntouched},
        {"tavo_engine_syllable_prefix_len", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_syllable_prefix_len(b.e(), "nihao", 1)); }, "2",
         Effect::kUntouched},
        {"tavo_engine_set_max_corrections", On::kMemory, none,
         [](Bench& b) {
             // With no corrections allowed, a probe that needs one gets different candidates.
             tavo_engine_set_max_corrections(b.e(), 0);
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_set_smart_correction_enabled", On::kMemory, none,
         [](Bench& b) {
             tavo_engine_set_smart_correction_enabled(b.e(), 0);
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_set_keyboard_correction_enabled", On::kMemory, none,
         [](Bench& b) {
             tavo_engine_set_keyboard_correction_enabled(b.e(), 0);
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_set_phonetic_correction_enabled", On::kMemory,
         // Without keyboard variants, "fongse" has only the pronunciation variant "hongse".
         [](Bench& b) { tavo_engine_set_keyboard_correction_enabled(b.e(), 0); },
         [](Bench& b) {
             // Setup turned keyboard correction off, so "fongse" relies on its one pronunciation
             // variant, and turning that off changes its candidates.
             tavo_engine_set_phonetic_correction_enabled(b.e(), 0);
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_set_fuzzy_config", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_set_fuzzy_config(b.e(), "z_zh")); }, "0",
         Effect::kChanged},
        {"tavo_engine_set_ranker_weights", On::kMemory,
         // Only 号 has learned bonuses, so weighing the lexicon frequency 0 puts it before 好.
         [](Bench& b) { tavo_engine_commit_with_pinyin(b.e(), "号", "hao", "hao", 0); },
         [](Bench& b) {
             // Seven weights, the first set to 0 so the lexicon frequency counts for nothing; 1
             // means accepted, and 号 then comes before 好 for "hao".
             return number(tavo_engine_set_ranker_weights(b.e(), "[0, 1, 1, 1, 1, 1, 1]"));
         },
         "1", Effect::kChanged},
        {"tavo_engine_commit", On::kMemory, none,
         [](Bench& b) {
             tavo_engine_commit(b.e(), "你好");
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_commit_with_pinyin", On::kMemory, none,
         [](Bench& b) {
             tavo_engine_commit_with_pinyin(b.e(), "你好", "ni hao", "nihao", 1);
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_commit_with_solidify", On::kMemory, none,
         [](Bench& b) {
             // The user word list shows the solidified 中国字 with its reading.
             tavo_engine_commit_with_solidify(b.e(), "中国字", "zhong guo zi", "zhongguozi", 1, 1);
             return text(tavo_engine_get_user_words(b.e()));
         },
         HasSubstr(R"({"text":"中国字","pinyin":"zhong guo zi")"), Effect::kChanged},
        {"tavo_engine_learn", On::kMemory, none,
         [](Bench& b) {
             // A learned word shows up at once in the user word list.
             tavo_engine_learn(b.e(), "国字", "guo zi");
             return text(tavo_engine_get_user_words(b.e()));
         },
         HasSubstr(R"({"text":"国字","pinyin":"guo zi")"), Effect::kChanged},
        {"tavo_engine_record_bigram_weighted", On::kMemory,
         [](Bench& b) { tavo_engine_commit(b.e(), "你"); },
         [](Bench& b) {
             // Setup committed 你, so the weighted pair 你 → 好 changes how "hao" ranks.
             tavo_engine_record_bigram_weighted(b.e(), "你", "好", 5);
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_recompute_modulators", On::kMemory,
         [](Bench& b) { tavo_engine_load_user_dict(b.e(), "你好\t80\n"); },
         [](Bench& b) {
             // The 80 loaded in setup reads 70 after the recompute; the value goes through
             // save_user_dict to be seen.
             tavo_engine_recompute_modulators(b.e());
             return text(tavo_engine_save_user_dict(b.e()));
         },
         quoted("你好\t70\n"), Effect::kChanged},
        {"tavo_engine_set_auto_solidify_threshold", On::kMemory, none,
         [](Bench& b) {
             // The last argument 0 asks for no solidifying, so 中国字 in the list comes from the
             // threshold of 1.
             tavo_engine_set_auto_solidify_threshold(b.e(), 1);
             tavo_engine_commit_with_solidify(b.e(), "中国字", "zhong guo zi", "zhongguozi", 1, 0);
             return text(tavo_engine_get_user_words(b.e()));
         },
         HasSubstr(R"({"text":"中国字")"), Effect::kChanged},
        {"tavo_engine_set_input_mapping_enabled", On::kMemory, none,
         // With mappings on, "nh" would reward 你好 for having been chosen after typing "nihao".
         [](Bench& b) {
             // Mappings are turned off before the commit, so typing "nihao" for 你好 records no
             // mapping and the bonus for "nh" is 0.
             tavo_engine_set_input_mapping_enabled(b.e(), 0);
             tavo_engine_commit_with_pinyin(b.e(), "你好", "ni hao", "nihao", 0);
             return text(tavo_engine_extract_features(b.e(), "nh"));
         },
         ContainsRegex(R"("text":"你好","features":\{[^}]*"mapping_bonus":0,)"), Effect::kChanged},
        {"tavo_engine_remove", On::kMemory, none,
         [](Bench& b) {
             // 你好 is one of the probe candidates, so removing it changes what observe sees.
             tavo_engine_remove(b.e(), "你好");
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_new_with_db on a new path", On::kMemory, none,
         [](Bench& b) {
             // The new.db file created here is what makes this case kChanged; the engine reports
             // dirty 1 until a flush.
             const fs::path path = b.folder / "new.db";
             EnginePtr opened(tavo_engine_new_with_db(path.c_str()));
             if (!opened) return kNull;
             return "an engine, dirty " + number(tavo_engine_is_dirty(opened.get())) +
                    (fs::exists(path) ? ", file created" : ", no file");
         },
         "an engine, dirty 1, file created", Effect::kChanged},
        {"tavo_engine_flush", On::kDb, [](Bench& b) { tavo_engine_learn(b.e(), "国字", "guo zi"); },
         [](Bench& b) { return number(tavo_engine_flush(b.e())); }, "0", Effect::kChanged},
        {"tavo_engine_flush without a database", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_flush(b.e())); }, "0", Effect::kUntouched},
        {"tavo_engine_is_dirty after a flush", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_is_dirty(b.e())); }, "0", Effect::kUntouched},
        {"tavo_engine_is_dirty after learning", On::kDb,
         [](Bench& b) { tavo_engine_learn(b.e(), "国字", "guo zi"); },
         [](Bench& b) { return number(tavo_engine_is_dirty(b.e())); }, "1", Effect::kUntouched},
        {"tavo_engine_reload_tavodict_dict", On::kDb,
         // Deleting one reading of 行 takes every reading out of the lexicon until a reload.
         [](Bench& b) { ASSERT_EQ(tavo_engine_delete_tavodict_word(b.e(), "行", "hang"), 0); },
         [](Bench& b) { return number(tavo_engine_reload_tavodict_dict(b.e())); }, "0",
         Effect::kChanged},
        {"tavo_engine_reload_tavodict_dict without a database", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_reload_tavodict_dict(b.e())); }, "0",
         Effect::kUntouched},
        {"tavo_engine_flatten_freq_and_reload before a sync", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_flatten_freq_and_reload(b.e())); }, "0",
         Effect::kUntouched},
        {"tavo_engine_flatten_freq_and_reload after a sync", On::kDb,
         [&](Bench& b) { ASSERT_EQ(tavo_engine_sync_tavodict(b.e(), seed.c_str()), 0); },
         [](Bench& b) { return number(tavo_engine_flatten_freq_and_reload(b.e())); }, "15",
         Effect::kChanged},
        {"tavo_engine_decrypt_db_if_needed on a plain database", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_decrypt_db_if_needed(b.e())); }, "0",
         Effect::kUntouched},
        {"tavo_engine_decrypt_db_if_needed without a database", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_decrypt_db_if_needed(b.e())); }, "0",
         Effect::kUntouched},
        {"tavo_engine_add_tavodict_word", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_add_tavodict_word(b.e(), "新词", "xin ci", 100)); },
         "0", Effect::kChanged},
        {"tavo_engine_add_tavodict_word without a database", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_add_tavodict_word(b.e(), "新词", "xin ci", 100)); },
         "-1", Effect::kUntouched},
        {"tavo_engine_update_tavodict_word", On::kDb, none,
         [](Bench& b) {
             return number(
                 tavo_engine_update_tavodict_word(b.e(), "学习", "xue xi", "学会", "xue hui", 100));
         },
         "0", Effect::kChanged},
        {"tavo_engine_delete_tavodict_word", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_delete_tavodict_word(b.e(), "学习", "xue xi")); },
         "0", Effect::kChanged},
        {"tavo_engine_get_tavodict_words", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_get_tavodict_words(b.e(), "hao", 10, 0)); },
         quoted(R"([{"text":"你好","pinyin":"ni hao","freq":1500},)"
                R"({"text":"好","pinyin":"hao","freq":900},)"
                R"({"text":"不好","pinyin":"bu hao","freq":300}])"),
         Effect::kUntouched},
        {"tavo_engine_get_tavodict_words with a NULL filter", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_get_tavodict_words(b.e(), nullptr, 2, 1)); },
         quoted(R"([{"text":"中国","pinyin":"zhong guo","freq":1300},)"
                R"({"text":"是","pinyin":"shi","freq":1200}])"),
         Effect::kUntouched},
        {"tavo_engine_get_tavodict_words without a database", On::kMemory, none,
         [](Bench& b) { return text(tavo_engine_get_tavodict_words(b.e(), nullptr, 10, 0)); },
         quoted("[]"), Effect::kUntouched},
        {"tavo_engine_tavodict_count", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_tavodict_count(b.e())); }, "14",
         Effect::kUntouched},
        {"tavo_engine_tavodict_word_count", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_tavodict_word_count(b.e(), "hao")); }, "3",
         Effect::kUntouched},
        {"tavo_engine_tavodict_word_count with a NULL filter", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_tavodict_word_count(b.e(), nullptr)); }, "14",
         Effect::kUntouched},
        {"tavo_engine_check_tavodict_sync_needed", On::kDb, none,
         [&](Bench& b) {
             // The seed holds 新, which the copy lacks, so a sync is needed; syncing adds it, which
             // is also why flattening after a sync reports 15, the 14 system words plus 新.
             return number(tavo_engine_check_tavodict_sync_needed(b.e(), seed.c_str()));
         },
         "1", Effect::kUntouched},
        {"tavo_engine_sync_tavodict", On::kDb, none,
         [&](Bench& b) { return number(tavo_engine_sync_tavodict(b.e(), seed.c_str())); }, "0",
         Effect::kChanged},
        {"tavo_engine_export_tavodict_dict", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_export_tavodict_dict(b.e())); },
         StartsWith("\"你好\tni hao\t1500\t1\n中国\tzhong guo\t1300\t1\n"),
         Effect::kUntouched},
        {"tavo_engine_export_tavodict_dict without a database", On::kMemory, none,
         [](Bench& b) { return text(tavo_engine_export_tavodict_dict(b.e())); }, quoted(""),
         Effect::kUntouched},
        {"tavo_engine_import_tavodict_dict", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_import_tavodict_dict(b.e(), "新\txin\t500\t1\n", 0)); },
         "1", Effect::kChanged},
        {"tavo_engine_import_tavodict_dict without a database", On::kMemory, none,
         [](Bench& b) { return number(tavo_engine_import_tavodict_dict(b.e(), "新\txin\t500\t1\n", 0)); },
         "0", Effect::kUntouched},
        {"tavo_engine_export_user_dict", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_export_user_dict(b.e())); },
         quoted("中字\tzhong zi\t1\n"), Effect::kUntouched},
        {"tavo_engine_import_user_dict", On::kDb, none,
         [](Bench& b) { return number(tavo_engine_import_user_dict(b.e(), "新词\txin ci\t3\n", 1)); },
         "1", Effect::kChanged},
        // A word the lexicon holds reads as it does there; 中国行 is cut into 中国 and 行, which
        // alone takes its more frequent reading xing over hang.
        {"tavo_engine_reading_for_text of a known word", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_reading_for_text(b.e(), "你好")); },
         quoted("ni hao"), Effect::kUntouched},
        {"tavo_engine_reading_for_text of an unknown word", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_reading_for_text(b.e(), "中国行")); },
         quoted("zhong guo xing"), Effect::kUntouched},
        {"tavo_engine_reading_for_text with a character of no reading", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_reading_for_text(b.e(), "中国猫")); }, kNull,
         Effect::kUntouched},
        {"tavo_engine_reading_for_text of the empty text", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_reading_for_text(b.e(), "")); }, kNull,
         Effect::kUntouched},
        {"tavo_engine_import_user_words", On::kDb, none,
         [](Bench& b) {
             // The JSON uses the same keys get_user_words returns, so the imported entry appears
             // there unchanged.
             tavo_engine_import_user_words(b.e(), R"([{"text":"新词","pinyin":"xin ci","freq":3}])",
                                           1);
             return text(tavo_engine_get_user_words(b.e()));
         },
         HasSubstr(R"({"text":"新词","pinyin":"xin ci","freq":3})"), Effect::kChanged},
        {"tavo_engine_get_user_words", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_get_user_words(b.e())); },
         quoted(R"([{"text":"中字","pinyin":"zhong zi","freq":1}])"), Effect::kUntouched},
        {"tavo_engine_update_user_word", On::kDb, none,
         [](Bench& b) {
             // 新词 was not a user word before, so the update adds it.
             tavo_engine_update_user_word(b.e(), "新词", "xin ci", 3);
             return text(tavo_engine_get_user_words(b.e()));
         },
         HasSubstr(R"({"text":"新词","pinyin":"xin ci","freq":3})"), Effect::kChanged},
        {"tavo_engine_delete_user_word", On::kDb, none,
         [](Bench& b) {
             // 中字 is the only user word in the base, so deleting it leaves an empty list.
             tavo_engine_delete_user_word(b.e(), "中字");
             return text(tavo_engine_get_user_words(b.e()));
         },
         quoted("[]"), Effect::kChanged},
        {"tavo_engine_clear_user_words", On::kDb, none,
         [](Bench& b) {
             // An empty text from save_user_dict shows that every entry was cleared, including 你好
             // from the base.
             tavo_engine_clear_user_words(b.e());
             return text(tavo_engine_save_user_dict(b.e()));
         },
         quoted(""), Effect::kChanged},
        {"tavo_engine_cleanup_single_char_user_words", On::kDb,
         [](Bench& b) { ASSERT_EQ(tavo_engine_import_user_dict(b.e(), "字\tzi\t3\n", 1), 1); },
         [](Bench& b) { return number(tavo_engine_cleanup_single_char_user_words(b.e())); }, "1",
         Effect::kChanged},
        {"tavo_engine_clear_input_mappings", On::kDb, none,
         [](Bench& b) {
             // Counted as a change only if the base has a mapping to clear, which rests on
             // SetUpTestSuite committing 你好 typed as "nihao".
             tavo_engine_clear_input_mappings(b.e());
             return kNothing;
         },
         kNothing, Effect::kChanged},
        {"tavo_engine_save_user_dict", On::kDb, none,
         [](Bench& b) { return text(tavo_engine_save_user_dict(b.e())); },
         HasSubstr("你好\t"), Effect::kUntouched},
        {"tavo_engine_load_user_dict", On::kDb, none,
         [](Bench& b) {
             // Loading replaces the stored value, so 你好 reads 50 afterwards.
             tavo_engine_load_user_dict(b.e(), "你好\t50\n");
             return text(tavo_engine_save_user_dict(b.e()));
         },
         quoted("你好\t50\n"), Effect::kChanged},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case, so no case sees the changes of an earlier one.
        Bench bench = c.on == On::kDb ? db_engine() : memory_engine();
        ASSERT_NE(bench.engine, nullptr);
        // Runs before the first observation, so its changes are part of "before".
        if (c.setup) c.setup(bench);
        const auto before = observe(bench);
        EXPECT_THAT(c.call(bench), c.expected);
        // kUntouched needs the same observation, kChanged a different one; the other two effects
        // are not compared here.
        switch (c.effect) {
            case Effect::kUntouched:
                EXPECT_EQ(observe(bench), before);
                break;
            case Effect::kChanged:
                EXPECT_NE(observe(bench), before);
                break;
            case Effect::kAsIfNull:
            // The engine of a kFreed case is gone, and kAsIfNull only has a meaning for bad texts,
            // so neither is observed.
            case Effect::kFreed:
                break;
        }
    }
}

// ---- the embedding callback, a pointer argument that is not a text

TEST_F(CInterfaceTest, EmbeddingCallback) {
    // A local table: each case registers callbacks its own way and says whether the callback must
    // then run.
    const struct {
        const char* name;
        std::function<void(TavoEngine*)> register_callback;
        // Whether the callback must run at least once after processing and committing.
        bool called;
    } cases[] = {
        {"NULL engine",
         [](TavoEngine*) { tavo_engine_register_embedding(nullptr, count_embedding_call); }, false},
        // Only the first registration counts, so a NULL that counted would shut out the second.
        {"NULL callback, then a valid one",
         [](TavoEngine* engine) {
             // The NULL must be ignored: since only the first registration counts, a NULL that
             // counted would keep the valid callback from ever running.
             tavo_engine_register_embedding(engine, nullptr);
             tavo_engine_register_embedding(engine, count_embedding_call);
         },
         true},
        {"valid callback",
         [](TavoEngine* engine) { tavo_engine_register_embedding(engine, count_embedding_call); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case, so a count left from an earlier case cannot pass this one.
        embedding_calls = 0;
        Bench bench = db_engine();
        ASSERT_NE(bench.engine, nullptr);
        c.register_callback(bench.e());
        // The returned text goes through text() so it is freed.
        text(tavo_engine_process(bench.e(), "nihao"));
        tavo_engine_commit_with_pinyin(bench.e(), "你好", "ni hao", "nihao", 1);
        // Freeing the engine waits for its worker, so every call the commit caused has finished
        // before the count is read.
        bench.engine.reset();  // waits for the worker to finish what the commit sent
        // Any number of calls counts as called; only none versus some is checked.
        EXPECT_EQ(embedding_calls > 0, c.called);
    }
}

}  // namespace
