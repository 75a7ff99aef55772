// The dictionary manager's lists, paging, dialogs, imports and exports without a window, over a
// real engine and database.
#include "core/dictionary_manager_model.h"

#include "tests/windows_test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using Fields = std::array<std::string, 3>;

// Each open() builds a new model over the fixture's engine manager, preferences, logger, center
// and the alert, panel and dialog fakes; it lists the words at construction, so words added to the
// engine beforehand show up.
class DictionaryManagerModelTest : public test::WindowServicesTest {
  protected:
    std::unique_ptr<DictionaryManagerModel> open() {
        return std::make_unique<DictionaryManagerModel>(*engines, *prefs, *logger, center, alerts,
                                                        panels, dialogs);
    }
    // Writes straight through the engine's C API, bypassing the model, so a model already open
    // needs loadUserWords to see them.
    void addUserWords(std::initializer_list<UserWordEntry> words) {
        for (const auto& w : words) {
            tavo_engine_update_user_word(engine(), w.text.c_str(), w.pinyin.c_str(), int(w.freq));
        }
    }
    // Texts of the rows on the current page, in display order.
    std::vector<std::string> texts(const DictionaryManagerModel& m) {
        std::vector<std::string> out;
        for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.cellText(r, "text"));
        return out;
    }
};

TEST(DictionaryManagerParsing, WordListsAndPageCounts) {
    // Entries without pinyin are dropped, and a missing or non-numeric frequency becomes 1; system
    // frequencies keep their sign.
    EXPECT_EQ(parseUserWords(R"([{"text":"你好","pinyin":"ni hao","freq":3},
        {"text":"世界","pinyin":"shi jie"},{"text":"无拼音"},{"text":"坏","pinyin":"huai","freq":"x"}])"),
              (std::vector<UserWordEntry>{
                  {"你好", "ni hao", 3}, {"世界", "shi jie", 1}, {"坏", "huai", 1}}));
    EXPECT_EQ(parseSystemWords(R"([{"text":"中","pinyin":"zhong","freq":-5}])"),
              (std::vector<SystemWordEntry>{{"中", "zhong", -5}}));
    // Anything but an array of objects yields an empty list, even when a valid element comes
    // before the bad one.
    for (const char* bad : {"", "{}", "[1,2]", "[{\"text\":\"a\",\"pinyin\":\"a\"}, 3]", "nope"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(parseUserWords(bad).empty());
    }
    // An empty list still has one page; 101 words at 100 per page need two.
    EXPECT_EQ(pageCount(0, 100), 1);
    EXPECT_EQ(pageCount(100, 100), 1);
    EXPECT_EQ(pageCount(101, 100), 2);
}

TEST(DictionaryManagerParsing, FrequencyFields) {
    struct Case {
        const char* field;
        std::uint32_t user;
        std::int64_t system;
    };
    // User frequencies fall back to 1 for text, negatives or values past 32 bits, yet "-0" gives
    // 0; system frequencies fall back to 0, keep negatives and take 64-bit values.
    const Case cases[] = {
        {"abc", 1, 0},
        {"", 1, 0},
        {"-5", 1, -5},
        {"-0", 0, 0},
        {"+7", 7, 7},
        {"12", 12, 12},
        {"4294967296", 1, 4294967296},
        {"1 2", 1, 0},
        {"+-1", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(parseUserFrequency(c.field), c.user);
        EXPECT_EQ(parseSystemFrequency(c.field), c.system);
    }
}

TEST_F(DictionaryManagerModelTest, AnEmptyUserDictionaryShowsOnePageWithNothingToTurn) {
    auto m = open();
    // An empty dictionary reports page 1 of 1 with both page buttons off; the user scope shows
    // cleanup and hides project import.
    EXPECT_EQ(m->statusText(), "共 0 条，筛选 0 条 · 第 1/1 页 · 本页 0 条");
    EXPECT_EQ(m->pageLabel(), "第 1/1 页");
    EXPECT_FALSE(m->prevPageEnabled());
    EXPECT_FALSE(m->nextPageEnabled());
    EXPECT_TRUE(m->cleanVisible());
    EXPECT_FALSE(m->projectImportVisible());
    EXPECT_EQ(m->sourcePathText(), "个人词库：" + dbPath().string());
    EXPECT_EQ(m->columns().size(), 3u);
}

TEST_F(DictionaryManagerModelTest, UserSearchSortAndPagingFollowTheControls) {
    addUserWords({{"北京", "bei jing", 5},
                  {"ABC词", "a b c ci", 2},
                  {"背景", "bei jing", 5},
                  {"abc码", "a b c ma", 9},
                  {"世界", "shi jie", 1}});
    auto m = open();
    // Search is trimmed and case-insensitive: "  ABC " finds both ABC词 and abc码.
    m->searchChanged("  ABC ");
    EXPECT_EQ(texts(*m), (std::vector<std::string>{"ABC词", "abc码"}));
    EXPECT_EQ(m->statusText(), "共 5 条，筛选 2 条 · 第 1/1 页 · 本页 2 条");

    m->searchChanged("");
    m->sortChanged(2);  // by frequency, ties in the engine's order (by text)
    EXPECT_EQ(texts(*m), (std::vector<std::string>{"abc码", "北京", "背景", "ABC词", "世界"}));
    // Sort index 1 orders by pinyin, so "a b c ci" leads; index 9 is out of range and falls back
    // to original.
    m->sortChanged(1);
    EXPECT_EQ(m->cellText(0, "pinyin"), "a b c ci");
    m->sortChanged(9);
    EXPECT_EQ(m->sortKey(), SortKey::original);

    // Three pages of two rows is the smallest page size's job; here the last page moves back when
    // rows go away.
    for (int i = 0; i < 250; ++i) {
        std::string t = "词" + std::to_string(1000 + i);
        tavo_engine_update_user_word(engine(), t.c_str(), "ci", 1);
    }
    // 255 words at 100 per page make three pages; goNextPage stops at the last, index 2, and any
    // search change returns to page 0.
    m->loadUserWords();
    EXPECT_EQ(m->pageLabel(), "第 1/3 页");
    m->goNextPage();
    m->goNextPage();
    m->goNextPage();
    EXPECT_EQ(m->currentPage(), 2);
    EXPECT_FALSE(m->nextPageEnabled());
    m->searchChanged("北");
    EXPECT_EQ(m->currentPage(), 0);
    m->searchChanged("");
    m->goNextPage();
    m->goNextPage();
    // Page-size index 2 means 500 rows per page, and changing the size also returns to page 0.
    m->pageSizeChanged(2);
    EXPECT_EQ(m->pageSize(), 500);
    EXPECT_EQ(m->currentPage(), 0);
    m->pageSizeChanged(0);
    m->goNextPage();
    m->goNextPage();
    for (int i = 0; i < 200; ++i) {
        std::string t = "词" + std::to_string(1000 + i);
        tavo_engine_delete_user_word(engine(), t.c_str());
    }
    // Deleting 200 words leaves 55, one page, so the reload brings the current page back to 0.
    m->loadUserWords();
    EXPECT_EQ(m->currentPage(), 0);
    EXPECT_EQ(m->statusText(), "共 55 条，筛选 55 条 · 第 1/1 页 · 本页 55 条");
}

TEST_F(DictionaryManagerModelTest, SystemScopeKeepsItsPageAndSortsOnlyThePage) {
    // 系100 … 系249, the later the more frequent, all below the seed's 测试 (800).
    for (int i = 100; i < 250; ++i) {
        std::string t = "系" + std::to_string(i);
        ASSERT_EQ(tavo_engine_add_tavodict_word(engine(), t.c_str(), "xi", i), 0);
    }
    auto m = open();
    m->searchChanged("ignored");
    // System scope clears the search, shows project import and hides cleanup; its list is the 150
    // added words plus the seeded 测试.
    m->scopeChanged(1);
    EXPECT_EQ(m->searchText(), "");
    EXPECT_TRUE(m->projectImportVisible());
    EXPECT_FALSE(m->cleanVisible());
    EXPECT_EQ(m->statusText(), "共 151 条 · 第 1/2 页 · 本页 100 条");
    // Row 0 is 测试 at 800 and row 1 the most frequent added word; charCount counts characters, so 系
    // and three digits make 4.
    EXPECT_EQ(m->cellText(1, "text"), "系249");
    EXPECT_EQ(m->cellText(1, "charCount"), "4");
    m->goNextPage();
    EXPECT_EQ(m->rowCount(), 51);

    // By text, the first page only: 系100 is on the second page and stays there.
    m->sortChanged(3);
    // The sort also returns to page 0, where 测试 comes before every 系 word by text.
    EXPECT_EQ(m->currentPage(), 0);
    EXPECT_EQ(m->cellText(0, "text"), "测试");
    EXPECT_EQ(m->cellText(1, "text"), "系151");

    // Rows removed behind the window's back: the page stays where it was, beyond the last one.
    m->sortChanged(0);
    m->goNextPage();
    // Deleting 系100 to 系199 leaves 51 words, one page, yet the page index stays at 1, shown as 2
    // of 1 with Previous enabled.
    for (int i = 100; i < 200; ++i) {
        std::string t = "系" + std::to_string(i);
        ASSERT_EQ(tavo_engine_delete_tavodict_word(engine(), t.c_str(), "xi"), 0);
    }
    m->loadSystemWords();
    EXPECT_EQ(m->pageLabel(), "第 2/1 页");
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_TRUE(m->prevPageEnabled());
    EXPECT_FALSE(m->nextPageEnabled());

    // The filter goes to the engine as typed, trimmed but not lower-cased.
    m->searchChanged(" 系24 ");
    // 系200 to 系249 remain, and 系24 matches 系240 to 系249: ten words.
    EXPECT_EQ(m->totalSystemCount(), 10);
}

TEST_F(DictionaryManagerModelTest, UserWordDialogValidatesAndEditsReplaceTheWord) {
    auto m = open();
    // Three add dialogs in turn: a single character is refused, the padded 你好 is trimmed and "-0"
    // stored as 0, and an empty word is refused.
    dialogs.answers = {Fields{"我", "wo", "3"}, Fields{" 你好 ", "ni hao", "-0"},
                       Fields{"", "x", "1"}};
    m->addEntry();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, "用户词库只保存多字词。");
    m->addEntry();
    m->addEntry();
    EXPECT_EQ(alerts.shown.back().informativeText, "词语和拼音不能为空。");
    EXPECT_EQ(dialogs.shown[0].title, "添加用户词");
    // The add dialog opens with empty fields and frequency 1.
    EXPECT_EQ(dialogs.shown[0].values, (Fields{"", "", "1"}));
    EXPECT_EQ(userDict(), "你好\tni hao\t0\n");

    // Counts posts of the user-dictionary change notification from here on.
    int* posted = countPosts(std::string(Preferences::userDictChangedNotification));
    // The non-numeric frequency falls back to 1, and pinyin with tone marks is stored as typed.
    dialogs.answers = {Fields{"你好", "nǐ hǎo", "abc"}};
    m->editEntry(0);
    EXPECT_EQ(dialogs.shown.back().title, "编辑用户词");
    EXPECT_EQ(dialogs.shown.back().informativeText, "修改「你好」的拼音和频率。");
    EXPECT_EQ(userDict(), "你好\tnǐ hǎo\t1\n");
    EXPECT_EQ(*posted, 1);

    m->editEntry(5);  // no such row: no dialog
    // Three add dialogs and one edit dialog were shown.
    EXPECT_EQ(dialogs.shown.size(), 4u);

    // The first confirmation answered 1 keeps the word, the second answered 0 deletes it; only the
    // edit and the deletion post.
    alerts.answers = {1, 0};
    m->deleteEntry(0);
    EXPECT_EQ(alerts.shown.back().informativeText, "确定从用户词库删除「你好」吗？");
    EXPECT_EQ(m->rowCount(), 1);
    m->deleteEntry(0);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(*posted, 2);
}

TEST_F(DictionaryManagerModelTest, SystemWordDialogWritesTheTable) {
    auto m = open();
    m->scopeChanged(1);
    // System words accept a negative frequency; the add dialog proposes 1000.
    dialogs.answers = {Fields{"词典", "ci dian", "-5"}};
    m->addEntry();
    EXPECT_EQ(dialogs.shown[0].values, (Fields{"", "", "1000"}));
    EXPECT_NE(systemDict().find("词典\tci dian\t-5"), std::string::npos) << systemDict();
    // The new word and the seeded 测试 share the page in an order the test does not fix, so the row
    // is looked up.
    int row = m->cellText(0, "text") == "词典" ? 0 : 1;
    // On the system side a non-numeric frequency becomes 0.
    dialogs.answers = {Fields{"词典", "ci dian", "abc"}};
    m->editEntry(row);
    EXPECT_EQ(dialogs.shown[1].informativeText, "修改「词典」的信息。");
    EXPECT_NE(systemDict().find("词典\tci dian\t0"), std::string::npos) << systemDict();
    alerts.answers = {0};
    m->deleteEntry(m->cellText(0, "text") == "词典" ? 0 : 1);
    EXPECT_EQ(alerts.shown.back().informativeText, "确定从系统词库删除「词典（ci dian）」吗？");
    EXPECT_EQ(systemDict().find("词典"), std::string::npos);
}

// An empty user dictionary is refused before anything is written, an unwritable folder fails with
// an alert, and a good path receives exactly the system dictionary's text.
TEST_F(DictionaryManagerModelTest, ExportWritesOrExplainsAndWritesNothing) {
    auto m = open();
    fs::path target = files.path() / "user.tsv";
    panels.saveAnswers.push_back(target);
    m->exportEntries();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "导出失败");
    EXPECT_EQ(alerts.shown[0].informativeText, "词库为空。");
    EXPECT_FALSE(fs::exists(target));

    m->scopeChanged(1);
    fs::path blocked = test::unwritableFolder(user.path()) / "tavo_tavodict.tsv";
    panels.saveAnswers.push_back(blocked);
    m->exportEntries();
    EXPECT_EQ(panels.saveRequests[1].suggestedName, "tavo_tavodict.tsv");
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].message, "导出失败");
    EXPECT_FALSE(fs::exists(blocked));

    panels.saveAnswers.push_back(files.path() / "system.tsv");
    m->exportEntries();
    EXPECT_EQ(readFile(files.path() / "system.tsv"), systemDict());
}

TEST_F(DictionaryManagerModelTest, ImportBacksUpFirstAndBadFilesChangeNothing) {
    auto m = open();
    m->importEntries();  // cancelled: no backup
    EXPECT_FALSE(fs::exists(dbPath().string() + ".bak"));

    m->scopeChanged(1);
    const std::string systemBefore = systemDict();
    struct Case {
        const char* name;
        std::string content;
        std::string message;
    };
    // A database header and UTF-16 data fail to read, and tab-less prose reads but gives no
    // entries; each shows one alert, so the merge question is never reached and the table stays as
    // it was.
    const Case cases[] = {
        {"binary.tsv", std::string("SQLite format 3\0\x10\0\x01\x01", 20), "读取失败"},
        {"utf16.tsv", std::string("\xff\xfe\x2d\x4e\t\0", 6), "读取失败"},
        {"prose.tsv", "# only a comment\nno tabs here\n", "导入失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        // Were the overwrite question reached, "覆盖" and "确认覆盖" would be answered.
        alerts.answers = {1, 0};
        writeFile(files.path() / c.name, c.content);
        panels.openAnswers.push_back(files.path() / c.name);
        m->importEntries();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, c.message);
        EXPECT_EQ(systemDict(), systemBefore);
    }
    // The backup is taken once a file is chosen, even though every import failed.
    EXPECT_TRUE(fs::exists(dbPath().string() + ".bak"));

    alerts.shown.clear();
    alerts.answers = {0};  // merge
    writeFile(files.path() / "good.tsv", "新词\txin ci\t50\n");
    panels.openAnswers.push_back(files.path() / "good.tsv");
    m->importEntries();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"合并", "覆盖", "取消"}));
    EXPECT_EQ(alerts.shown[1].informativeText, "共导入 1 条系统词。");
    // Merging adds 新词 to the seeded 测试: two words.
    EXPECT_EQ(m->totalSystemCount(), 2);
}

// UTF-16LE with its byte-order mark, of a text of the basic plane.
std::string utf16File(std::u16string_view text) {
    // Each code unit is written low byte first after the FF FE mark.
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

TEST_F(DictionaryManagerModelTest, UserImportReadsOtherInputMethodsListsAndAsksMergeOrOverwrite) {
    addUserWords({{"你好", "ni hao", 5}});
    auto m = open();
    const fs::path list = files.path() / "list.txt";
    // A word with its reading, one without (the lexicon holds 测试), a single character.
    writeFile(list, utf16File(u"世界 shi jie\r\n测试\r\n好 hao\r\n"));
    const std::string kept = userDict();

    // Answer 2 cancels at the merge-or-overwrite question, yet the backup already exists and the
    // words are unchanged.
    alerts.answers = {2};  // cancelled at the question
    panels.openAnswers.push_back(list);
    m->importEntries();
    EXPECT_EQ(panels.openRequests.back().extensions,
              (std::vector<std::string>{"txt", "tsv", "scel"}));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"合并", "覆盖", "取消"}));
    EXPECT_EQ(userDict(), kept);
    EXPECT_TRUE(fs::exists(dbPath().string() + ".bak"));

    alerts.shown.clear();
    // Merge: 世界 and 测试 are new, 测试 is given its reading from the lexicon, 好 is skipped as a single
    // character, and the report names the detected encoding.
    alerts.answers = {0};  // merge
    panels.openAnswers.push_back(list);
    m->importEntries();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].message, "导入成功");
    EXPECT_EQ(
        alerts.shown[1].informativeText,
        "新增 2 条用户词，已有并增加词频 0 条，跳过 1 条。\n其中 1 条没有拼音，按词库中的读音注音"
        "（多音字取最常用的读音）。\n跳过 1 条：a single character (user words have two or "
        "more)\n文件编码：UTF-16LE");
    EXPECT_EQ(texts(*m), (std::vector<std::string>{"世界", "你好", "测试"}));

    alerts.shown.clear();
    // Overwrite asks a second, confirming question; the old 你好 is removed and only the imported
    // words remain.
    alerts.answers = {1, 0};  // overwrite, confirmed
    panels.openAnswers.push_back(list);
    m->importEntries();
    ASSERT_EQ(alerts.shown.size(), 3u);
    EXPECT_EQ(alerts.shown[1].message, "确认覆盖用户词库？");
    EXPECT_NE(alerts.shown[2].informativeText.find("原有的 1 条用户词已删除。"), std::string::npos)
        << alerts.shown[2].informativeText;
    EXPECT_EQ(texts(*m), (std::vector<std::string>{"世界", "测试"}));

    // The export is the list other input methods import, and reads back as the same words.
    panels.saveAnswers.push_back(files.path() / "out.txt");
    // The export writes text, apostrophe-joined syllables and frequency per line, separated by
    // spaces, under the suggested name tavo_user_dict.txt.
    m->exportEntries();
    EXPECT_EQ(panels.saveRequests.back().suggestedName, "tavo_user_dict.txt");
    EXPECT_EQ(readFile(files.path() / "out.txt"), "世界 shi'jie 3\n测试 ce'shi 3\n");
}

TEST_F(DictionaryManagerModelTest, AUserImportOfAFileThatCannotBeReadAsksNothingAndChangesNothing) {
    addUserWords({{"你好", "ni hao", 5}});
    auto m = open();
    const std::string kept = userDict();
    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    };
    const Case cases[] = {
        {"bytes.txt", "\x80\x80\xFF\n", "neither UTF-8"},
        {"mixed.txt", "你好 ni hao\n\xCA\xC0\xBD\xE7 shi jie\n", "mixes encodings"},
        {"cut.scel", std::string("\x40\x15\0\0\x44\x43\x53\x01\x01\0\0\0", 12), "truncated"},
    };
    // Undecodable bytes, text mixing encodings and a cut-short .scel each fail before any
    // question: one alert naming the reason, and the user dictionary untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        alerts.answers = {1, 0};  // would overwrite, were it asked
        writeFile(files.path() / c.name, c.content);
        panels.openAnswers.push_back(files.path() / c.name);
        m->importEntries();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, "导入失败");
        EXPECT_NE(alerts.shown[0].informativeText.find(c.reason), std::string::npos)
            << alerts.shown[0].informativeText;
        EXPECT_EQ(userDict(), kept);
    }
}

TEST_F(DictionaryManagerModelTest, ProjectImportRefusesWhatIsNotADatabaseAndLeavesItAlone) {
    auto m = open();
    m->scopeChanged(1);
    const std::string systemBefore = systemDict();
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {{"empty.db", ""}, {"notes.db", "these are notes, not a database\n"}};
    // An empty file and plain text both fail to open as databases; the file is left as it was and
    // no source engine is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        fs::path file = files.path() / c.name;
        writeFile(file, c.content);
        panels.openAnswers.push_back(file);
        m->importFromProjectFile();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, "无法打开数据库");
        EXPECT_EQ(alerts.shown[0].informativeText, "无法打开 " + file.string());
        EXPECT_EQ(readFile(file), c.content);
        EXPECT_FALSE(m->hasSourceEngine());
        EXPECT_EQ(systemDict(), systemBefore);
    }
    EXPECT_EQ(panels.openRequests[0].title, "选择项目系统词库文件");

    // A real project database: its words are merged in, and its folder is where the next panel
    // starts.
    fs::path project = files.path() / "project.db";
    // The project database is built through the engine C API and freed before the import, so the
    // model opens it itself.
    TavoEngine* other = tavo_engine_new_with_db(project.c_str());
    ASSERT_EQ(tavo_engine_add_tavodict_word(other, "项目", "xiang mu", 700), 0);
    tavo_engine_free(other);
    alerts.shown.clear();
    // Answer 0 merges: the project's word joins the existing 测试, and the model keeps the opened
    // engine as its source.
    alerts.answers = {0};
    panels.openAnswers.push_back(project);
    m->importFromProjectFile();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].informativeText, "已导入 1 条系统词到当前输入法。");
    EXPECT_TRUE(m->hasSourceEngine());
    EXPECT_NE(systemDict().find("项目\txiang mu"), std::string::npos);
    EXPECT_NE(systemDict().find("测试"), std::string::npos);
    m->importFromProjectFile();
    // The next open panel starts in the last project file's folder.
    EXPECT_EQ(panels.openRequests.back().directory, files.path());
}

TEST_F(DictionaryManagerModelTest, CleanupRemovesSingleCharactersAndSaysHowMany) {
    writeFile(files.path() / "w.tsv", "好\thao\t2\n你好\tni hao\t1\n");
    // The engine import puts the single character 好 into the user dictionary, which the add dialog
    // refuses; cleanup then removes it.
    ASSERT_GE(tavo_engine_import_user_dict(engine(), readFile(files.path() / "w.tsv").c_str(), 1),
              0);
    auto m = open();
    m->cleanupSingleChars();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "清理完成");
    EXPECT_EQ(alerts.shown[0].informativeText, "已删除 1 条用户词库中的单字。");
    EXPECT_EQ(texts(*m), std::vector<std::string>{"你好"});
}

TEST_F(DictionaryManagerModelTest, WithoutAnEngineListsSayItAndTheProjectImportAlerts) {
    // An engine manager built without an engine: the lists show the uninitialised message and
    // project import answers with an alert.
    EngineManager none(*prefs, center, *logger, paths, nullptr);
    DictionaryManagerModel m(none, *prefs, *logger, center, alerts, panels, dialogs);
    EXPECT_EQ(m.statusText(), "输入法引擎未初始化");
    EXPECT_EQ(m.sourcePathText(), "个人词库：未初始化");
    m.importFromProjectFile();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, "请先切换到 tavo 输入法。");
}

}  // namespace
}  // namespace tavo::fe
