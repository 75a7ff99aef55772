/*
 * Drives TavoInputController with key events built from short key strings and checks what reaches
 * a recording text client and a fake candidate panel, over a real engine. The engine works on a
 * copy of a database prepared once per process. ControllerTest builds the logger, preferences,
 * engine manager, selection logger and controller in that order, all on a fake event loop. Every
 * typed key is followed by loop.runPending, so deferred work such as panel shows runs between
 * keys. A table of key cases checks single keys on one long-lived controller, and further tests
 * cover pieces of long inputs, learning and flushing, Shift taps, shuangpin and the converted
 * Chinese output.
 */
#include "core/input_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/preferences.h"
#include "core/punctuation_map.h"
#include "core/selection_logger.h"
#include "core/tokenizer.h"
#include "platform/fakes/fake_event_loop.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/icu_word_tokenizer.h"
#include "platform/linux/opencc_converter.h"
#include "platform/utf8.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Records what reaches the application, one entry per call: "mark:<text>", "insert:<text>".
class RecordingClient final : public TextClient {
  public:
    // Every call in order, including the "pass:" entries the fixture adds for keys the controller
    // did not handle.
    std::vector<std::string> calls;
    // The latest marked text. An insert empties it, so markedRange reports zero length after a
    // commit.
    std::string marked;

    void setMarkedText(std::string_view text, CharacterRange, CharacterRange) override {
        marked = text;
        calls.push_back("mark:" + std::string(text));
    }
    void insertText(std::string_view text, CharacterRange) override {
        marked.clear();
        calls.push_back("insert:" + std::string(text));
    }
    // The length is the byte size of the marked text, so "ni'hao" gives a range of 0 to 6.
    CharacterRange markedRange() const override { return {0, static_cast<long>(marked.size())}; }
    CharacterRange selectedRange() const override { return {0, 0}; }
    Rect firstRectForCharacterRange(CharacterRange) const override { return {100, 200, 2, 18}; }
};

class FakePanel final : public CandidatePanel {
  public:
    // A copy of what one show call received, so tests can inspect earlier shows after later
    // changes.
    struct Show {
        std::vector<Candidate> candidates;
        int selectedIndex;
        bool expanded;
        int columns;
        bool animated;
    };
    std::vector<Show> shows;
    int hides = 0;
    bool visible = false;
    int selected = -1;

    // Both a show and selectionChanged update `selected`, so it always follows the newest page the
    // panel was told about.
    void show(const CandidatePage& page, Rect, bool animated) override {
        shows.push_back(
            {page.candidates(), page.selectedIndex(), page.isExpanded(), page.columns(), animated});
        visible = true;
        selected = page.selectedIndex();
    }
    void hide() override {
        ++hides;
        visible = false;
    }
    bool isVisible() const override { return visible; }
    void selectionChanged(const CandidatePage& page) override { selected = page.selectedIndex(); }
};

// The real word breaker, remembering which texts it was asked to cut.
class RecordingWordTokenizer final : public WordTokenizer {
  public:
    // Mutable because split is const; each call appends the text it received before the ICU
    // tokenizer splits it.
    mutable std::vector<std::string> texts;
    std::vector<std::string> split(std::string_view text) const override {
        texts.emplace_back(text);
        return icu.split(text);
    }
    IcuWordTokenizer icu;
};

// One key of a typed sequence: a character as a US keyboard gives it, or a name in angle
// brackets: <ret> <S-ret> <bs> <C-bs> (Command+Delete) <esc> <del> (forward delete) <left>
// <right> <up> <down> <tab> <S-tab> <S-space> <S-3> (Shift+3) <cmd-c> <shift> (a Shift tap).
std::vector<std::string> splitKeys(std::string_view keys) {
    // A '<' opens a name only when a '>' appears later and the very next byte is not '>'. So
    // "ni<down>" gives "n", "i", "<down>", while "<>" gives "<" and ">". Any other byte starts a
    // UTF-8 sequence of its own length, so "，" stays one key.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < keys.size();) {
        if (keys[i] == '<' && keys.find('>', i) != std::string_view::npos && keys.size() > i + 1 &&
            keys[i + 1] != '>') {
            std::size_t end = keys.find('>', i);
            out.emplace_back(keys.substr(i, end - i + 1));
            i = end + 1;
        } else {
            const std::size_t len = utf8SequenceLength(static_cast<unsigned char>(keys[i]));
            out.emplace_back(keys.substr(i, len));
            i += len;
        }
    }
    return out;
}

// The same text fills both character fields of the event; named keys without text pass an empty
// string.
KeyEvent named(std::uint16_t code, std::uint32_t modifiers = 0, std::string chars = "") {
    return {KeyEventKind::keyDown, code, modifiers, chars, chars};
}

// The named keys are matched first. A single digit gets its digit key code, space gets the space
// code, and an upper-case letter gets Shift with an unmapped code. Anything else, including a
// multi-byte character, is sent unmapped with no modifiers and the key string as its text.
KeyEvent keyFor(const std::string& key) {
    using namespace ModifierMask;
    if (key == "<ret>") return named(KeyCode::returnKey, 0, "\r");
    if (key == "<S-ret>") return named(KeyCode::returnKey, shift, "\r");
    if (key == "<bs>") return named(KeyCode::deleteKey, 0, "\x7f");
    if (key == "<C-bs>") return named(KeyCode::deleteKey, command, "\x7f");
    if (key == "<esc>") return named(KeyCode::escape, 0, "\x1b");
    if (key == "<del>") return named(KeyCode::forwardDelete, 0, "\x7f");
    if (key == "<left>") return named(KeyCode::leftArrow);
    if (key == "<right>") return named(KeyCode::rightArrow);
    if (key == "<up>") return named(KeyCode::upArrow);
    if (key == "<down>") return named(KeyCode::downArrow);
    if (key == "<tab>") return named(KeyCode::tab, 0, "\t");
    if (key == "<S-tab>") return named(KeyCode::tab, shift, "\t");
    if (key == "<S-space>") return named(KeyCode::space, shift, " ");
    if (key == "<S-3>") return named(KeyCode::digit3, shift, "#");
    // Command with an unmapped code and the text "c", the shape of a shortcut rather than a typed
    // letter.
    if (key == "<cmd-c>") return {KeyEventKind::keyDown, KeyCode::unmapped, command, "c", "c"};
    // Keys longer than one byte get '\0' here, which matches none of the ranges below and falls
    // through to the last line.
    char c = key.size() == 1 ? key[0] : '\0';
    if (c >= '0' && c <= '9') return named(keyCodeForDigit(c - '0'), 0, key);
    if (c == ' ') return named(KeyCode::space, 0, " ");
    if (c >= 'A' && c <= 'Z') return named(KeyCode::unmapped, shift, key);
    return named(KeyCode::unmapped, 0, key);
}

class ControllerTest : public ::testing::Test {
  protected:
    // The build's seed database after its first start (copied, synchronised), made once for the
    // suite: every test starts from a copy of it, as a user on the second day would.
    static const fs::path& preparedDatabase() {
        // Both statics live until the process ends. The lambda runs once, so every test copies the
        // same file rather than building the seed again.
        static TempFolder prepared;
        static const fs::path db = [] {
            FakeEventLoop loop;
            NotificationCenter center;
            FakeUserPaths paths;
            paths.folder = prepared.path();
            paths.resourceFolder = TAVO_TEST_SHARE_DIR;
            FileLogger logger(paths.folder);
            Preferences preferences(loop, center, paths.folder, &logger);
            EngineManager engines(preferences, center, logger, paths, nullptr);
            // The early setup comes before the dictionary sync, and the flush writes the result to
            // tavo.db before the objects are destroyed at the end of the lambda.
            engines.earlySetup();
            engines.syncCedictIfNeeded();
            tavo_engine_flush(engines.engine());
            return prepared.path() / "tavo.db";
        }();
        return db;
    }

    // Builds everything over a fresh per-user folder holding a copy of the prepared database.
    // `preferencesJSON`, when given, is the preferences file found at start.
    void start(std::optional<std::string> preferencesJSON = std::nullopt) {
        // Each object is released before the ones it was built from: the controller first, then
        // the objects built from the logger and preferences, and the logger last.
        controller.reset();
        ownPreferences.reset();
        engines.reset();
        preferences.reset();
        logger.reset();
        paths.folder = folder.path() / "user";
        paths.resourceFolder = TAVO_TEST_SHARE_DIR;
        // The folder is emptied first, so a test that calls start again (as the teaching test
        // does) begins from a fresh copy and not from what it learned before.
        fs::remove_all(*paths.folder);
        fs::create_directories(*paths.folder);
        fs::copy_file(preparedDatabase(), *paths.folder / "tavo.db");
        if (preferencesJSON) test::writeFile(*paths.folder / "preferences.json", *preferencesJSON);
        logger = std::make_unique<FileLogger>(paths.folder);
        preferences = std::make_unique<Preferences>(loop, center, paths.folder, logger.get());
        engines = std::make_unique<EngineManager>(*preferences, center, *logger, paths, nullptr);
        // The selection log takes its times from the fake loop, so they follow loop.advance and
        // not the wall clock.
        selections = std::make_unique<SelectionLogger>(paths.folder, [this] { return loop.now(); });
        makeController();
    }
    void makeController() {
        controller.reset();
        // ownPreferences, set by restartWithPreferences, replaces the shared preferences for the
        // controller alone. The engine manager keeps using the shared ones.
        Preferences& used = ownPreferences ? *ownPreferences : *preferences;
        TavoInputController::Services services(loop, center, used, *engines, *logger, punctuation,
                                               tokenizer);
        services.selections = selections.get();
        services.converter = converter;
        services.teachesEngine = teachesEngine;
        controller = std::make_unique<TavoInputController>(services, panel, client);
        // Work the controller queues while it is built runs before the first key, so the first key
        // does not also run it.
        loop.runPending();
    }
    void TearDown() override {
        // The controller is destroyed before the engine manager it refers to, and both before the
        // remaining members.
        controller.reset();
        engines.reset();
    }

    // Types `keys`; each key's deferred work runs before the next. A key the controller passes
    // is recorded as "pass:<key>" among the client's calls.
    void typeKeys(std::string_view keys) {
        for (const std::string& key : splitKeys(keys)) press(key);
    }
    void press(const std::string& key) {
        if (key == "<shift>") {
            shiftTap();
            return;
        }
        // A false result means the key goes to the application. It is logged with the key string
        // as written, so "<esc>" appears as "pass:<esc>".
        if (!controller->handle(keyFor(key), client)) client->calls.push_back("pass:" + key);
        loop.runPending();
    }
    void shiftTap(std::uint32_t extra = 0) {
        using namespace ModifierMask;
        // A Shift press and its release both arrive as flag changes with code 56, and neither is
        // expected to be consumed. `extra` adds another modifier to the press and stays held
        // through the release.
        EXPECT_FALSE(
            controller->handle({KeyEventKind::flagsChanged, 56, shift | extra, "", ""}, client));
        EXPECT_FALSE(controller->handle({KeyEventKind::flagsChanged, 56, extra, "", ""}, client));
    }
    std::vector<std::string> logMessages() const { return test::logMessages(*paths.folder); }
    // Only the current page is searched, so the result is a 0-based index on that page, or -1 when
    // the text is not there.
    int indexOf(const std::string& text) const {
        const auto& page = controller->candidates();
        for (std::size_t i = 0; i < page.size(); ++i) {
            if (page[i].text == text) return static_cast<int>(i);
        }
        return -1;
    }
    TavoEngine* engine() const { return engines->engine(); }
    // Picks `text` on the current page by its digit and checks that it went in as a piece of a
    // longer input, with `rest` composed after it.
    void pickPiece(const std::string& text, const std::string& rest) {
        // The digit typed is index + 1, so this helper can pick only within the first nine of the
        // page. The client's calls are cleared first, so the first two calls come from the pick
        // alone.
        const int index = indexOf(text);
        ASSERT_GE(index, 0) << text;
        client->calls.clear();
        typeKeys(std::to_string(index + 1));
        ASSERT_GE(client->calls.size(), 2u);
        EXPECT_EQ(client->calls[0], "insert:" + text);
        EXPECT_EQ(client->calls[1], "mark:" + rest);
    }

    TempFolder folder;
    FakeEventLoop loop;
    NotificationCenter center;
    FakeUserPaths paths;
    PunctuationMap punctuation;
    RecordingWordTokenizer words;
    // The tokenizer wraps the recording word breaker, so tests can see which committed texts were
    // cut into words.
    Tokenizer tokenizer{words};
    FakePanel panel;
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
    std::unique_ptr<FileLogger> logger;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<EngineManager> engines;
    std::unique_ptr<SelectionLogger> selections;
    std::unique_ptr<TavoInputController> controller;
    // Read by makeController on every build, so setting it before start or makeController decides
    // whether picks teach the engine.
    bool teachesEngine = true;
    // Null: simplified only, as before the converter existed.
    ChineseConverter* converter = nullptr;
    // Preferences of the controller alone, read from a file of the test's choosing; the engine
    // keeps running, which saves a start per case.
    std::unique_ptr<Preferences> ownPreferences;

    // The file is written again in the same "own" folder for each case, so the new Preferences
    // reads only the current case's JSON. The engine and the shared preferences stay as they are.
    void restartWithPreferences(const std::string& json) {
        controller.reset();
        fs::path dir = folder.path() / "own";
        fs::create_directories(dir);
        test::writeFile(dir / "preferences.json", json);
        ownPreferences = std::make_unique<Preferences>(loop, center, dir, logger.get());
        makeController();
    }
};

// `buffer` is the expected composition after the key. page, selected and expanded are checked only
// when that buffer is not empty. pageSize and pageTurnTab are set before the setup keys;
// englishBeforeKey is applied after them, just before the key.
struct KeyCase {
    const char* name;
    const char* setup;  // keys typed first
    const char* key;    // the key whose effect is checked
    // What reaches the client from `key` alone. "{n}" stands for the text of the n-th candidate
    // of the whole list (1-based) as it was before `key`.
    std::vector<std::string> calls;
    const char* buffer;
    int page = 0;
    int selected = 0;
    bool expanded = false;
    int pageSize = 9;
    bool pageTurnTab = false;
    bool englishBeforeKey = false;
};

// Fields a case leaves out take their defaults: page 0, selection 0, not expanded, nine per page,
// Tab not paging, Chinese mode. In "a digit in the grid picks in the selected row", two downs open
// the grid and select index 9, the start of the second row. The digit 2 then picks index 10, which
// is the 11th candidate.
std::vector<KeyCase> keyCases() {
    return {
        {"return inserts the letters", "ni", "<ret>", {"insert:ni"}, ""},
        {"shift return too", "ni", "<S-ret>", {"insert:ni"}, ""},
        {"escape drops the composition", "ni", "<esc>", {"mark:"}, ""},
        {"forward delete drops it too", "ni", "<del>", {"mark:"}, ""},
        {"escape while idle reaches the application", "", "<esc>", {"pass:<esc>"}, ""},
        {"return while idle", "", "<ret>", {"pass:<ret>"}, ""},
        {"space while idle", "", " ", {"pass: "}, ""},
        {"backspace while idle", "", "<bs>", {"pass:<bs>"}, ""},
        {"arrows while idle", "", "<down>", {"pass:<down>"}, ""},
        {"space commits the selection", "nihao", " ", {"insert:{1}"}, ""},
        {"shift space commits like space", "nihao", "<S-space>", {"insert:{1}"}, ""},
        {"a digit commits its candidate", "ni", "3", {"insert:{3}"}, ""},
        {"shift and a digit commit it too", "ni", "<S-3>", {"insert:{3}"}, ""},
        {"0 commits the selection and passes", "ni", "0", {"insert:{1}", "pass:0"}, ""},
        {"digit 7 with five per page is on the next page",
         "ni",
         "7",
         {"insert:{7}"},
         "",
         0,
         0,
         false,
         5},
        {"backspace erases a letter", "nih", "<bs>", {"mark:ni"}, "ni"},
        {"erasing the last letter ends the composition", "n", "<bs>", {"mark:"}, ""},
        {"an upper-case letter commits and passes", "ni", "A", {"insert:{1}", "pass:A"}, ""},
        {"an upper-case letter while idle passes", "", "A", {"pass:A"}, ""},
        {"punctuation commits and is converted", "ni", "!", {"insert:{1}", "insert:！"}, ""},
        {"punctuation while idle is converted", "", ",", {"insert:，"}, ""},
        {"a digit while idle passes", "", "5", {"pass:5"}, ""},
        {"an apostrophe extends a composition", "ni", "'", {"mark:ni'"}, "ni'"},
        {"an apostrophe while idle is a curly quote", "", "'", {"insert:‘"}, ""},
        {"period turns the page", "ni", ".", {}, "ni", 1},
        {"comma on the first page does nothing", "ni", ",", {}, "ni", 0},
        {"equals turns the page", "ni", "=", {}, "ni", 1},
        {"minus goes back", "ni=", "-", {}, "ni", 0},
        {"brackets page too", "ni]]", "[", {}, "ni", 1},
        {"right moves the selection", "ni", "<right>", {}, "ni", 0, 1},
        {"left from the first wraps to the last", "ni", "<left>", {}, "ni", 0, 8},
        {"down opens the grid", "ni", "<down>", {}, "ni", 0, 0, true},
        {"down in the grid goes a row down", "ni<down>", "<down>", {}, "ni", 0, 9, true},
        {"a digit in the grid picks in the selected row",
         "ni<down><down>",
         "2",
         {"insert:{11}"},
         ""},
        {"tab pages when enabled", "ni", "<tab>", {}, "ni", 1, 0, false, 9, true},
        {"shift tab pages back", "ni<tab>", "<S-tab>", {}, "ni", 0, 0, false, 9, true},
        {"tab when not enabled commits and passes",
         "ni",
         "<tab>",
         {"insert:{1}", "pass:<tab>"},
         ""},
        {"a shortcut passes and keeps the composition", "ni", "<cmd-c>", {"pass:<cmd-c>"}, "ni"},
        {"english mode commits the letters and passes",
         "ni",
         "a",
         {"insert:ni", "pass:a"},
         "",
         0,
         0,
         false,
         9,
         false,
         true},
        {"english mode while idle passes letters",
         "",
         "b",
         {"pass:b"},
         "",
         0,
         0,
         false,
         9,
         false,
         true},
    };
}

// Every case runs on the same controller and preferences. Each case sets its own page size and Tab
// switch and ends by returning to idle, so no case depends on the one before.
TEST_F(ControllerTest, KeySequencesGiveTheExpectedClientCalls) {
    start();
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.name);
        preferences->setInt(prefkey::candidatePageSize, c.pageSize);
        preferences->setBool(prefkey::pageTurnTab, c.pageTurnTab);
        typeKeys(c.setup);
        // The list is copied before the key, because "{n}" refers to the candidates as they were
        // then; a commit changes them.
        std::vector<Candidate> before = controller->allCandidates();
        preferences->setEnglishMode(c.englishBeforeKey);
        client->calls.clear();
        typeKeys(c.key);

        std::vector<std::string> expected;
        for (std::string call : c.calls) {
            std::size_t open = call.find('{');
            if (open != std::string::npos) {
                // stoul reads the digits after '{' and stops at '}'. For "insert:{11}" it takes
                // before[10].text, since n is 1-based.
                std::size_t n = std::stoul(call.substr(open + 1));
                ASSERT_LE(n, before.size());
                call = call.substr(0, open) + before[n - 1].text;
            }
            expected.push_back(call);
        }
        // The marked text is the engine's segmentation (ni'hao); compare the letters.
        auto letters = [](std::vector<std::string> calls) {
            for (std::string& call : calls) {
                // Apostrophes are dropped only from mark calls and on both sides. For the
                // apostrophe case, "mark:ni'" becomes "mark:ni" in both the actual and the
                // expected list, so that case checks the letters only.
                if (call.starts_with("mark:")) std::erase(call, '\'');
            }
            return calls;
        };
        EXPECT_EQ(letters(client->calls), letters(expected));
        EXPECT_EQ(controller->buffer(), c.buffer);
        // An empty expected buffer stands for idle. In that case the panel must also be hidden
        // rather than showing a stale page.
        EXPECT_EQ(controller->isComposing(), c.buffer[0] != '\0');
        if (controller->isComposing()) {
            EXPECT_EQ(controller->currentPage(), c.page);
            EXPECT_EQ(controller->selectedIndex(), c.selected);
            EXPECT_EQ(controller->isExpanded(), c.expanded);
            // The panel's own selection must agree with the controller's, which shows that a
            // selection change reached it.
            EXPECT_EQ(panel.selected, c.selected);
        } else {
            EXPECT_FALSE(panel.visible);
        }
        // Back to idle for the next case.
        preferences->setEnglishMode(false);
        typeKeys("<esc>");
        client->calls.clear();
    }
}

TEST_F(ControllerTest, PartialPicksInsertEachPieceAndCommitTheComposedWord) {
    start();
    typeKeys("nihaoshijie");
    // After the piece 你好 is inserted, the remaining letters are shown split into syllables.
    pickPiece("你好", "shi'jie");
    EXPECT_EQ(controller->buffer(), "shijie");
    EXPECT_EQ(controller->composedText(), "你好");
    EXPECT_EQ(controller->composedPinyin(), "ni hao");

    int shijie = indexOf("世界");
    ASSERT_GE(shijie, 0);
    client->calls.clear();
    typeKeys(std::to_string(shijie + 1));
    EXPECT_EQ(client->calls, (std::vector<std::string>{"insert:世界"}));
    EXPECT_FALSE(controller->isComposing());
    EXPECT_EQ(controller->composedText(), "");
    EXPECT_TRUE(
        test::contains(logMessages(), "committed composed word: 你好世界 (ni hao shi jie)"));
    typeKeys("nihaoshijie");
    EXPECT_EQ(controller->allCandidates().at(0).text, "你好世界");
}

TEST_F(ControllerTest, APickConsumesExactlyTheLettersItsReadingSpells) {
    start();
    struct Piece {
        const char* typed;
        const char* pick;
        const char* rest;  // as the composition then shows it
    };
    const Piece pieces[] = {
        {"nihaoshijie", "你好", "shi'jie"},  // full pinyin
        {"xi'an", "西", "an"},               // the apostrophe goes with the piece
        {"zhgrzh", "中国", "r'zh"},          // zh is one initial, at the end too
        {"wmshzh", "我们", "sh'zh"},         // single-letter initials
        {"zhonggr", "中国", "r"},            // a half-typed syllable
        {"nihaozh", "你好", "zh"},           // zh after whole syllables is one initial too
        {"womenzhg", "我们", "zh'g"},
    };
    // Each typed input is picked and then dropped with Escape, so every row starts from idle.
    for (const auto& p : pieces) {
        SCOPED_TRACE(p.typed);
        typeKeys(p.typed);
        pickPiece(p.pick, p.rest);
        typeKeys("<esc>");
    }
    // The composition shows the pair after whole syllables as the one initial it is read as.
    client->calls.clear();
    // The last call is the one made by the final letter, so it shows how the whole composition is
    // split.
    typeKeys("nihaozh");
    ASSERT_FALSE(client->calls.empty());
    EXPECT_EQ(client->calls.back(), "mark:ni'hao'zh");
    typeKeys("<esc>");
    // A word that spells every letter ends the composition, nothing left over.
    const std::pair<const char*, const char*> wholes[] = {
        {"zhgr", "中国人"}, {"chbsh", "出版社"}, {"zgrm", "中国人民"}, {"bjdx", "北京大学"}};
    // Here the chosen word covers every typed letter, so the pick is a single insert with no mark
    // of leftover letters.
    for (const auto& [typed, word] : wholes) {
        SCOPED_TRACE(typed);
        typeKeys(typed);
        client->calls.clear();
        const int index = indexOf(word);
        ASSERT_GE(index, 0);
        typeKeys(std::to_string(index + 1));
        EXPECT_EQ(client->calls, (std::vector<std::string>{std::string("insert:") + word}));
        EXPECT_FALSE(controller->isComposing());
    }
}

TEST_F(ControllerTest, ARunThatTeachesNothingGivesTheSameCandidatesAfterAPick) {
    for (const bool teaches : {true, false}) {
        SCOPED_TRACE(teaches);
        teachesEngine = teaches;
        start();
        typeKeys("shijie");
        const std::string first = controller->allCandidates().at(0).text;
        const int other = indexOf("师姐");
        // Requiring an index above 0 makes sure 师姐 is not already first. Otherwise a pick that
        // teaches nothing could not be told apart from one that does.
        ASSERT_GT(other, 0);
        // The digit picks 师姐 and the same letters are typed again at once, so the first candidate
        // reflects only that one pick.
        typeKeys(std::to_string(other + 1) + "shijie");
        EXPECT_EQ(controller->allCandidates().at(0).text, teaches ? "师姐" : first);
        typeKeys("<esc>");
    }
}

TEST_F(ControllerTest, AComposedWordIsLearnedFlushedAndFirstAfterARestart) {
    start();
    // A word the seed does not rank first: 你好 and the runner-up of shijie.
    typeKeys("nihaoshijie");
    typeKeys(std::to_string(indexOf("你好") + 1));
    ASSERT_EQ(controller->buffer(), "shijie");
    int second = -1;
    for (int i = 0; i < static_cast<int>(controller->candidates().size()); ++i) {
        const std::string& text = controller->candidates()[i].text;
        // Six bytes is two characters of three UTF-8 bytes each, as in "世界", which excludes single
        // characters and longer words.
        if (text != "世界" && text.size() == 6) {
            second = i;
            break;
        }
    }
    ASSERT_GE(second, 0);
    const std::string piece = controller->candidates()[second].text;
    const std::string word = "你好" + piece;
    const std::string reading = controller->candidates()[second].pinyin;
    typeKeys("<esc>nihaoshijie");
    // The composed word must not be first yet; only then does the check after the restart show
    // what was learned.
    ASSERT_NE(controller->allCandidates().at(0).text, word);
    typeKeys("<esc>nihaoshijie");
    typeKeys(std::to_string(indexOf("你好") + 1));
    ASSERT_GE(indexOf(piece), 0);
    typeKeys(std::to_string(indexOf(piece) + 1));
    EXPECT_TRUE(test::contains(logMessages(),
                               "committed composed word: " + word + " (ni hao " + reading + ")"));

    // The composed word's flush waits for the composition to end, then goes half a second later.
    typeKeys("nihao");
    // One second passes while a composition is open, and the engine stays dirty, so no flush
    // happened during the composition.
    loop.advance(1);
    EXPECT_TRUE(tavo_engine_is_dirty(engine()));
    typeKeys("<esc>");
    // Half a second after Escape the flush has run and the engine is clean.
    loop.advance(0.5);
    EXPECT_TRUE(test::contains(logMessages(), "user freq flushed"));
    EXPECT_FALSE(tavo_engine_is_dirty(engine()));

    // A new process over the same folder.
    controller.reset();
    engines.reset();
    engines = std::make_unique<EngineManager>(*preferences, center, *logger, paths, nullptr);
    makeController();
    typeKeys("nihaoshijie");
    EXPECT_EQ(controller->allCandidates().at(0).text, word);
}

TEST_F(ControllerTest, EscapeAfterAPieceKeepsThePieceAndLearnsNoComposedWord) {
    start();
    typeKeys("nihaoshijie");
    typeKeys(std::to_string(indexOf("你好") + 1));
    ASSERT_EQ(controller->buffer(), "shijie");
    // The remaining letters are marked, split into syllables, while the piece is already inserted.
    EXPECT_EQ(client->calls.back(), "mark:shi'jie");
    client->calls.clear();
    typeKeys("<esc>");
    // Escape only clears the marked letters; the inserted piece stays, and no composed word is
    // committed.
    EXPECT_EQ(client->calls, (std::vector<std::string>{"mark:"}));
    EXPECT_EQ(controller->composedText(), "");
    for (const std::string& line : logMessages())
        EXPECT_FALSE(line.starts_with("committed composed"));
}

TEST_F(ControllerTest, ShiftAndADigitOnAPieceSolidifiesTheComposedWord) {
    start();
    typeKeys("nihaoshijie");
    int d = indexOf("你好") + 1;
    ASSERT_GT(d, 0);
    // What a US keyboard gives for Shift and the digit.
    std::string shifted(1, "!@#$%^&*("[d - 1]);
    // handle is called directly because keyFor knows only <S-3>, while d depends on where 你好 lands
    // on the page.
    ASSERT_TRUE(controller->handle(
        {KeyEventKind::keyDown, keyCodeForDigit(d), ModifierMask::shift, shifted, shifted},
        client));
    loop.runPending();
    ASSERT_EQ(controller->buffer(), "shijie");
    typeKeys(std::to_string(indexOf("世界") + 1));
    EXPECT_TRUE(test::contains(logMessages(),
                               "committed composed word (solidified): 你好世界 (ni hao shi jie)"));
}

TEST_F(ControllerTest, AWholePickIsLoggedAndItsWordsArePaired) {
    start();
    typeKeys("nihao");
    int nihao = indexOf("你好");
    ASSERT_GE(nihao, 0);
    typeKeys(std::to_string(nihao + 1));
    EXPECT_EQ(client->calls.back(), "insert:你好");
    // A whole pick writes one JSON line holding the typed letters, the 0-based index picked and
    // the picked text.
    std::vector<std::string> records = test::readLines(*paths.folder / "selections.jsonl");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("\"input\":\"nihao\",\"picked\":" + std::to_string(nihao) +
                              ",\"picked_text\":\"你好\""),
              std::string::npos)
        << records[0];
    // The word breaker was asked once, with the picked text.
    EXPECT_EQ(words.texts, (std::vector<std::string>{"你好"}));

    // One character: logged, but there is no pair to record.
    typeKeys("ni");
    typeKeys(std::to_string(indexOf("你") + 1));
    // A one-character pick adds a second record but no tokenizer call.
    EXPECT_EQ(test::readLines(*paths.folder / "selections.jsonl").size(), 2u);
    EXPECT_EQ(words.texts.size(), 1u);

    // A piece of a longer input is neither logged nor paired.
    typeKeys("nihaoshijie");
    typeKeys(std::to_string(indexOf("你好") + 1));
    // A piece leaves both the record count and the tokenizer calls as they were.
    EXPECT_EQ(test::readLines(*paths.folder / "selections.jsonl").size(), 2u);
    EXPECT_EQ(words.texts.size(), 1u);
}

TEST_F(ControllerTest, ABurstOfKeysEndsInOneShowOfTheNewestComposition) {
    start();
    for (char c : std::string("nihao")) {
        // Keys are handled without running the loop, so the panel show each key queues has not
        // happened yet.
        ASSERT_TRUE(controller->handle(keyFor(std::string(1, c)), client));
    }
    EXPECT_TRUE(panel.shows.empty());
    loop.runPending();
    // After the queued work runs there is exactly one show, holding the final page for all five
    // letters, not one show per key.
    ASSERT_EQ(panel.shows.size(), 1u);
    EXPECT_EQ(panel.shows[0].candidates, controller->candidates());
    // Nine columns match the default page of nine in row mode.
    EXPECT_EQ(panel.shows[0].columns, 9);

    // A show queued for a client that has gone is dropped; the composition goes on.
    auto gone = std::make_shared<RecordingClient>();
    // The key is handled for a second client whose only other owner is then released. Its queued
    // show must not reach the panel, yet its letter stays in the buffer.
    ASSERT_TRUE(controller->handle(keyFor("s"), gone));
    gone.reset();
    loop.runPending();
    EXPECT_EQ(panel.shows.size(), 1u);
    EXPECT_EQ(controller->buffer(), "nihaos");
    // Without any client every operation on it is skipped.
    EXPECT_TRUE(controller->handle(keyFor("<ret>"), nullptr));
    EXPECT_FALSE(controller->isComposing());
}

TEST_F(ControllerTest, TheGridPagesDownFromItsLastRowAndUpIntoTheSameColumn) {
    start();
    typeKeys("shi<down>");
    // More than 45 candidates make sure a second grid page exists; the steps below show the grid
    // holds five rows of nine.
    ASSERT_GT(controller->allCandidates().size(), 45u);
    ASSERT_TRUE(panel.shows.back().expanded);
    EXPECT_TRUE(panel.shows.back().animated);
    typeKeys("<right><right><down><down><down><down>");
    // Two rights reach column 2, and four downs add four rows of nine: 2 + 4 × 9 = 38, on the last
    // row.
    EXPECT_EQ(controller->selectedIndex(), 38);
    typeKeys("<down>");
    // Down from the last row turns to the next page and selects its first candidate.
    EXPECT_EQ(controller->currentPage(), 1);
    EXPECT_EQ(controller->selectedIndex(), 0);
    typeKeys("<right><right><up>");
    EXPECT_EQ(controller->currentPage(), 0);
    // On page 1, two rights select index 2, and up returns to page 0 in the same column of its
    // last row, index 38 again.
    EXPECT_EQ(controller->selectedIndex(), 38);
    EXPECT_EQ(panel.shows.back().selectedIndex, 38);
    // Row mode: right from the last wraps to the first.
    typeKeys("<esc>ni<left>");
    // In row mode with nine per page, left from index 0 wraps to index 8.
    EXPECT_EQ(controller->selectedIndex(), 8);
    typeKeys("<right>");
    EXPECT_EQ(controller->selectedIndex(), 0);
}

TEST_F(ControllerTest, CommandDeleteRemovesTheSelectedCandidate) {
    start();
    typeKeys("nihao<right>");
    // After <right> the second candidate is selected; it is the one Command+Delete removes.
    std::string second = controller->allCandidates().at(1).text;
    typeKeys("<C-bs>");
    // The letters stay composing, and the list is rebuilt without the removed candidate.
    EXPECT_EQ(controller->buffer(), "nihao");
    EXPECT_TRUE(test::contains(logMessages(), "removed candidate: " + second));
    for (const Candidate& c : controller->allCandidates()) EXPECT_NE(c.text, second);
}

struct ShiftCase {
    const char* name;
    const char* preferences;     // the preferences file found at start
    // Taps are placed at absolute offsets from the restart time, not as gaps between taps.
    std::vector<double> tapsAt;  // release times in seconds after the start
    bool letterBetween;          // a letter typed between the first two taps
    int toggles;
};

TEST_F(ControllerTest, ShiftTapsToggleEnglishModeByTheModeAndInterval) {
    const ShiftCase cases[] = {
        {"single: one tap toggles", R"({"tavo.shiftToggleMode":"single"})", {0}, false, 1},
        {"single: two taps toggle twice", R"({"tavo.shiftToggleMode":"single"})", {0, 5}, false, 2},
        {"off never toggles", R"({"tavo.shiftToggleMode":"off"})", {0, 0.1}, false, 0},
        {"double: 0.3 s apart toggles once",
         R"({"tavo.shiftToggleMode":"double"})",
         {0, 0.3},
         false,
         1},
        {"double: 0.5 s apart does not",
         R"({"tavo.shiftToggleMode":"double"})",
         {0, 0.5},
         false,
         0},
        {"double: a letter between cancels",
         R"({"tavo.shiftToggleMode":"double"})",
         {0, 0.3},
         true,
         0},
        {"double: interval 0 means 400 ms",
         R"({"tavo.shiftToggleMode":"double","tavo.shiftDoubleClickInterval":0})",
         {0, 0.39},
         false,
         1},
        {"double: interval 50 means 200 ms",
         R"({"tavo.shiftToggleMode":"double","tavo.shiftDoubleClickInterval":50})",
         {0, 0.25},
         false,
         0},
        {"double: interval 5000 means 1000 ms",
         R"({"tavo.shiftToggleMode":"double","tavo.shiftDoubleClickInterval":5000})",
         {0, 0.95},
         false,
         1},
        {"other mode text: the older switch decides (on)",
         R"({"tavo.shiftToggleMode":"x","tavo.shiftToggleEnabled":true})",
         {0},
         false,
         1},
        {"other mode text: the older switch decides (off)",
         R"({"tavo.shiftToggleMode":"x","tavo.shiftToggleEnabled":false})",
         {0},
         false,
         0},
    };
    start();
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the controller over its own preferences file, so the Shift mode and
        // interval are read fresh at its start.
        restartWithPreferences(c.preferences);
        double t0 = loop.now();
        int toggles = 0;
        Preferences& used = *ownPreferences;
        bool english = used.englishMode();
        for (std::size_t i = 0; i < c.tapsAt.size(); ++i) {
            // The loop moves forward by the gap to the target time, so tap i happens at t0 +
            // tapsAt[i].
            loop.advance(t0 + c.tapsAt[i] - loop.now());
            shiftTap();
            // A toggle is counted whenever the mode differs from its value after the previous tap,
            // so a tap that switches it back counts too.
            if (used.englishMode() != english) ++toggles;
            english = used.englishMode();
            // The letter is typed and dropped after the first tap. This checks that a keystroke
            // between two taps cancels the double tap.
            if (i == 0 && c.letterBetween) typeKeys("a<esc>");
        }
        EXPECT_EQ(toggles, c.toggles);
        // English mode is switched off so the next case starts from Chinese mode.
        used.setEnglishMode(false);
    }
}

TEST_F(ControllerTest, AShiftTapDoesNotToggleWithContentAKeyOrAnotherModifier) {
    start();
    typeKeys("ni");
    // While letters are composing, a Shift tap must not change the mode.
    shiftTap();
    EXPECT_FALSE(preferences->englishMode());
    typeKeys("<esc>");
    // A key pressed while Shift is down.
    using namespace ModifierMask;
    // Shift is pressed, a letter is typed while it is held, and then Shift is released; a release
    // after another key is not a tap.
    controller->handle({KeyEventKind::flagsChanged, 56, shift, "", ""}, client);
    controller->handle(keyFor("A"), client);
    controller->handle({KeyEventKind::flagsChanged, 56, 0, "", ""}, client);
    EXPECT_FALSE(preferences->englishMode());
    // A tap with Command also held does not toggle either; only the plain tap that follows does.
    shiftTap(command);
    EXPECT_FALSE(preferences->englishMode());
    shiftTap();
    EXPECT_TRUE(preferences->englishMode());
    EXPECT_TRUE(test::contains(logMessages(), "模式切换 → 英文"));
}

TEST_F(ControllerTest, ThePageSizePreferenceIsMappedIntoOneToNine) {
    // Pairs of stored value and page size used: values from 1 to 9 are kept, and values outside,
    // such as 12, 0 and -3, become 9.
    const std::pair<int, int> cases[] = {{12, 9}, {0, 9}, {-3, 9}, {3, 3}, {8, 8}, {9, 9}};
    start();
    for (auto [stored, used] : cases) {
        SCOPED_TRACE(stored);
        restartWithPreferences(R"({"tavo.candidatePageSize":)" + std::to_string(stored) + "}");
        typeKeys("ni");
        EXPECT_EQ(controller->pageSize(), used);
        // The page holds exactly as many candidates as the size, so "ni" must have at least nine
        // candidates.
        EXPECT_EQ(controller->candidates().size(), static_cast<std::size_t>(used));
    }
}

TEST_F(ControllerTest, ACompositionStopsGrowingAtTheCapAndStaysUsable) {
    start();
    std::string letters;
    // 10000 letters repeating "nihao", far more than the composition can hold.
    for (int i = 0; i < 10000; ++i) letters += "nihao"[i % 5];
    for (char c : letters) ASSERT_TRUE(controller->handle(keyFor(std::string(1, c)), client));
    loop.runPending();
    // Letters past the cap are dropped but still consumed: the buffer is the first
    // kMaxBufferLength letters, and one show follows the whole burst.
    EXPECT_EQ(controller->buffer(), letters.substr(0, TavoInputController::kMaxBufferLength));
    EXPECT_EQ(panel.shows.size(), 1u);
    // Space commits a piece at a time until the letters are used up.
    for (int i = 0; i < 100 && controller->isComposing(); ++i) typeKeys(" ");
    EXPECT_FALSE(controller->isComposing());
    std::string inserted;
    for (const std::string& call : client->calls) {
        if (call.starts_with("insert:")) inserted += call.substr(7);
    }
    EXPECT_FALSE(inserted.empty());
    // Every inserted piece is Chinese text; no lower-case Latin letter was committed as typed.
    EXPECT_EQ(inserted.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << inserted;
}

TEST_F(ControllerTest, DeactivationCommitsTheLettersAndFlushes) {
    start();
    // The space commits a candidate, which leaves the engine with unsaved changes.
    typeKeys("nihao ");
    EXPECT_TRUE(tavo_engine_is_dirty(engine()));
    typeKeys("shijie");
    client->calls.clear();
    controller->deactivateServer(client);
    // Deactivation inserts the open letters as typed, hides the panel and flushes, so the engine
    // is clean afterwards.
    EXPECT_EQ(client->calls, (std::vector<std::string>{"insert:shijie"}));
    EXPECT_FALSE(controller->isComposing());
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(tavo_engine_is_dirty(engine()));
    EXPECT_TRUE(test::contains(logMessages(), "Server deactivated"));
}

TEST_F(ControllerTest, AClickOnThePanelCommitsThatCandidateOfTheCurrentPage) {
    start();
    std::vector<int> announced;
    Subscription clicks =
        center.observe(TavoInputController::candidateSelectedNotification,
                       [&](const UserInfo& info) { announced.push_back(info.value("index", -1)); });
    // The period turns to page 1, so index 2 below refers to the third candidate of that page, not
    // of the whole list.
    typeKeys("ni.");
    std::string third = controller->candidates().at(2).text;
    controller->selectCandidateOnPage(2);
    EXPECT_EQ(client->calls.back(), "insert:" + third);
    EXPECT_FALSE(controller->isComposing());
    // The notification carries the index on the page, exactly as it was passed in.
    EXPECT_EQ(announced, std::vector<int>{2});
    // An index past the list, however large, commits the letters as typed.
    for (int index : {std::numeric_limits<int>::max(), -5}) {
        SCOPED_TRACE(index);
        typeKeys("hao.");
        controller->selectCandidateOnPage(index);
        EXPECT_EQ(client->calls.back(), "insert:hao");
        EXPECT_FALSE(controller->isComposing());
    }
}

// Shuangpin keys: the marked text is full pinyin, the engine reads the same syllables as typed in
// full, a piece consumes its keys, Backspace removes one key and ";" is a final only where it
// completes a pair.
TEST_F(ControllerTest, ShuangpinKeysComposeFullPinyin) {
    // The preferences file found at start turns shuangpin on with the microsoft layout. "nihk" is
    // two key pairs, shown as ni'hao.
    start(R"({"tavo.shuangpinEnabled": true, "tavo.shuangpinLayout": "microsoft"})");
    typeKeys("nihk");
    EXPECT_EQ(client->marked, "ni'hao");
    const std::vector<Candidate> shuangpin = controller->allCandidates();
    typeKeys("<esc>");
    preferences->setBool(prefkey::shuangpinEnabled, false);
    typeKeys("nihao");  // live at the next composition
    ASSERT_FALSE(shuangpin.empty());
    // With shuangpin off, the full pinyin "nihao" gives the same first candidate the two pairs
    // gave.
    EXPECT_EQ(controller->allCandidates().at(0).text, shuangpin.at(0).text);
    typeKeys("<esc>");
    preferences->setBool(prefkey::shuangpinEnabled, true);

    typeKeys("nihkuijx");
    EXPECT_EQ(client->marked, "ni'hao'shi'jie");
    pickPiece("你好", "shi'jie");
    // The buffer keeps the keys, not the pinyin: four keys for shi and jie.
    EXPECT_EQ(controller->buffer(), "uijx");
    EXPECT_EQ(controller->composedPinyin(), "ni hao");
    typeKeys("<bs>");
    EXPECT_EQ(controller->buffer(), "uij");
    // Backspace removes one key, "x", so the second pair becomes the lone initial j.
    EXPECT_EQ(client->marked, "shi'j");
    typeKeys("<esc>");

    // ";" completes y to ying; at the start of a pair it is punctuation after the pick.
    typeKeys("y;");
    EXPECT_EQ(client->marked, "ying");
    ASSERT_FALSE(controller->allCandidates().empty());
    const std::string first = controller->allCandidates().at(0).text;
    client->calls.clear();
    typeKeys(";");
    // A ";" at the start of a pair commits the first candidate and is then converted as
    // punctuation to the full-width semicolon.
    EXPECT_EQ(client->calls, (std::vector<std::string>{"insert:" + first, "insert:；"}));
}

// Keys that spell no syllable stay as typed: shown, and committed as typed by Space or Return.
TEST_F(ControllerTest, ShuangpinKeysThatSpellNothingAreKeptAsTyped) {
    start(R"({"tavo.shuangpinEnabled": true, "tavo.shuangpinLayout": "microsoft"})");
    typeKeys("a;");
    EXPECT_EQ(client->marked, "a;");
    client->calls.clear();
    typeKeys("<ret>");
    // Return inserts exactly the keys typed, because they were never read as a syllable.
    EXPECT_EQ(client->calls, (std::vector<std::string>{"insert:a;"}));

    // The engine reads up to such a pair: a pick of what it read leaves the pair composing.
    typeKeys("nia;");
    EXPECT_EQ(client->marked, "ni'a;");
    ASSERT_FALSE(controller->allCandidates().empty());
    const std::string ni = controller->allCandidates().at(0).text;
    client->calls.clear();
    typeKeys(" ");
    EXPECT_EQ(controller->buffer(), "a;");
    typeKeys(" ");
    // The first Space commits what the engine read and marks the leftover pair. The second Space
    // inserts that pair as typed, since it has no candidate of its own.
    EXPECT_EQ(client->calls, (std::vector<std::string>{"insert:" + ni, "mark:a;", "insert:a;"}));
    EXPECT_FALSE(controller->isComposing());

    // A layout that cannot be found leaves full pinyin and says why in the log.
    preferences->setString(prefkey::shuangpinLayout, "dvorak");
    typeKeys("nihao");
    EXPECT_EQ(client->marked, "ni'hao");
    EXPECT_EQ(controller->shuangpinLayout(), nullptr);
    bool logged = false;
    for (const std::string& line : logMessages()) {
        logged = logged || line.find("unknown shuangpin layout \"dvorak\"") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

// The engine proposes and learns simplified text; the user sees and receives the variant chosen.
class ChineseOutputControllerTest : public ControllerTest {
  protected:
    // The converter is set before start, so every controller of these tests is built with it.
    void SetUp() override { converter = &opencc; }
    // The variant is stored under its preference name; the tests below see the change at the next
    // composition.
    void choose(ChineseVariant variant) {
        preferences->setString(prefkey::chineseOutput, std::string(storedName(variant)));
    }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> out;
        for (const Candidate& c : controller->allCandidates()) out.push_back(c.text);
        return out;
    }
    bool shows(const std::string& text) const {
        auto all = shownTexts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    OpenCCConverter opencc{nullptr};
};

TEST_F(ChineseOutputControllerTest, CandidatesAndCommitsFollowThePreference) {
    start(R"({"tavo.chineseOutput": "taiwan"})");
    typeKeys("ruanjian");
    // With the Taiwan variant the converted word is offered and its simplified form is not.
    EXPECT_TRUE(shows("軟體"));
    EXPECT_FALSE(shows("软件"));
    // What the panel draws is the converted page.
    ASSERT_FALSE(panel.shows.empty());
    // The panel gets the same converted page the controller reports.
    EXPECT_EQ(panel.shows.back().candidates, controller->candidates());
    client->calls.clear();
    typeKeys(std::to_string(indexOf("軟體") + 1));
    EXPECT_EQ(client->calls, std::vector<std::string>{"insert:軟體"});

    // A single character offers each of its forms, and none twice.
    typeKeys("fa");
    EXPECT_TRUE(shows("發"));
    EXPECT_TRUE(shows("髮"));
    EXPECT_FALSE(shows("发"));
    auto all = shownTexts();
    // Duplicates are counted by comparing a set of the texts with the full list.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    client->calls.clear();
    typeKeys("<esc>");

    // The menu switches back to simplified: the next composition is simplified again.
    choose(ChineseVariant::simplified);
    typeKeys("ruanjian");
    EXPECT_TRUE(shows("软件"));
    EXPECT_FALSE(shows("軟體"));
    typeKeys(" ");
    EXPECT_EQ(client->calls.back(), "insert:软件");
}

TEST_F(ChineseOutputControllerTest, TheEngineLearnsSimplifiedTextAcrossASwitch) {
    start();
    // A word the seed does not rank first, found in simplified.
    typeKeys("toufa");
    ASSERT_GE(controller->allCandidates().size(), 2u);
    const std::string first = controller->allCandidates()[0].text;
    std::string second;
    for (const Candidate& c : controller->allCandidates()) {
        if (c.text != first && opencc.convert(c.text, ChineseVariant::traditional) !=
                                   opencc.convert(first, ChineseVariant::traditional)) {
            second = c.text;
            break;
        }
    }
    ASSERT_FALSE(second.empty());
    typeKeys("<esc>");

    choose(ChineseVariant::traditional);
    typeKeys("toufa");
    const std::string shown = opencc.convert(second, ChineseVariant::traditional);
    // The traditional form of the simplified word must be on the current page, so a digit can pick
    // it.
    ASSERT_GE(indexOf(shown), 0) << shown;
    client->calls.clear();
    typeKeys(std::to_string(indexOf(shown) + 1));
    EXPECT_EQ(client->calls, std::vector<std::string>{"insert:" + shown});

    // A long input in pieces: each piece is inserted converted, the composed word is learned
    // simplified.
    typeKeys("ruanjianhoumian");
    client->calls.clear();
    typeKeys(std::to_string(indexOf("軟件") + 1));
    ASSERT_EQ(client->calls.at(0), "insert:軟件");
    ASSERT_GE(indexOf("後面"), 0);
    typeKeys(std::to_string(indexOf("後面") + 1));
    // The calls are the insert of the first piece, the mark of the letters left, and then the
    // insert of the second piece at index 2.
    EXPECT_EQ(client->calls.at(2), "insert:後面");
    EXPECT_TRUE(
        test::contains(logMessages(), "committed composed word: 软件后面 (ruan jian hou mian)"));

    // Back in simplified, what was learned in traditional is there, in simplified.
    choose(ChineseVariant::simplified);
    typeKeys("toufa");
    EXPECT_EQ(controller->allCandidates().at(0).text, second);
    typeKeys("<esc>ruanjianhoumian");
    // The word learned from traditional pieces is proposed first, in simplified form.
    EXPECT_EQ(controller->allCandidates().at(0).text, "软件后面");
    // Nothing traditional was learned as a word of its own.
    for (const std::string& text : shownTexts()) {
        // None of these traditional characters appears in any simplified candidate. So the engine
        // stored simplified text only, not the converted forms.
        for (const char* traditional : {"軟", "後", "頭", "髮"}) {
            EXPECT_EQ(text.find(traditional), std::string::npos) << text;
        }
    }
    typeKeys("<esc>");

    // And in traditional again, the learned word comes first, converted.
    choose(ChineseVariant::traditional);
    typeKeys("toufa");
    // In traditional again, the word learned earlier comes first in its converted form.
    EXPECT_EQ(controller->allCandidates().at(0).text, shown);
}

TEST_F(ChineseOutputControllerTest, TheMenuCyclesTheVariantThroughThePreference) {
    start();
    auto variantItem = [&] { return controller->menu().items().at(0); };
    // The first menu item names the current variant; each perform moves to the next variant and
    // stores it.
    EXPECT_EQ(variantItem().title, "输出：简体中文");
    const std::vector<std::string> titles = {"输出：繁體中文", "输出：繁體中文（臺灣）",
                                             "输出：繁體中文（香港）", "输出：简体中文"};
    const std::vector<std::string> stored = {"traditional", "taiwan", "hongkong", "simplified"};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        controller->menu().perform(variantItem().action);
        EXPECT_EQ(variantItem().title, titles[i]);
        // Title and stored name change together; the fourth step brings the variant back to
        // simplified.
        EXPECT_EQ(preferences->stringForKey(prefkey::chineseOutput), stored[i]);
    }
    // Without a converter there is nothing to switch.
    converter = nullptr;
    // The controller is rebuilt without a converter, and the preferences item becomes the first
    // item of the menu.
    makeController();
    EXPECT_EQ(controller->menu().items().at(0).title, "tavo 偏好设置…");
}

}  // namespace
}  // namespace tavo::fe
