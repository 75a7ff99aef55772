/*
 * Tests that EngineManager builds an engine over a per-user copy of the installed seed database
 * and falls back to an in-memory engine when that copy cannot be made or opened. It also checks
 * that the manager pushes each preference group to the engine, reads trained ranker weights, syncs
 * the seed into the user database and serves embedding vectors. Each test builds a real
 * FileLogger, Preferences and EngineManager over two temporary folders, one per user and one for
 * the installation. Most results are read back from the lines the logger writes. The paths must be
 * set before start(), and stop() destroys the manager before the preferences and logger it was
 * built over.
 */
#include "core/engine_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/file_logger.h"
#include "core/preferences.h"
#include "platform/fakes/fake_event_loop.h"
#include "platform/fakes/fake_platform.h"
#include "tests/engine_test_support.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::makeSeed;
using test::takeString;
using test::TempFolder;

class EngineManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The per-user folder is not created here, so tests that need it to exist beforehand
        // create it themselves.
        paths.folder = user.path() / "tavo";
        paths.resourceFolder = installed.path();
        // The installed seed holds exactly one system word, which is why a fresh per-user copy
        // reports a dictionary count of 1.
        makeSeed(installed.path() / "tavo.db", "测试", "ce shi");
    }

    // Builds the services as the program does, over the current folders.
    void start(const EmbeddingProvider* embedding = nullptr) {
        logger = std::make_unique<FileLogger>(paths.folder);
        prefs = std::make_unique<Preferences>(loop, center, paths.folder, logger.get());
        // Without an embedding provider, setup logs that the embedding worker is skipped, as the
        // first test expects.
        manager = std::make_unique<EngineManager>(*prefs, center, *logger, paths, embedding);
    }
    void stop() {
        manager.reset();
        prefs.reset();
        logger.reset();
    }
    // Reads the log file in the per-user folder, so it needs `paths.folder` to be set.
    std::vector<std::string> messages() const { return test::logMessages(*paths.folder); }

    TempFolder user;
    TempFolder installed;
    FakeUserPaths paths;
    FakeEventLoop loop;
    NotificationCenter center;
    std::unique_ptr<FileLogger> logger;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<EngineManager> manager;
};

TEST_F(EngineManagerTest, FirstStartCopiesTheSeedAndPushesEverySettingInOrder) {
    start();
    manager->earlySetup();
    ASSERT_NE(manager->engine(), nullptr);
    fs::path db = *paths.folder / "tavo.db";
    EXPECT_EQ(manager->dbPath(), db);
    EXPECT_EQ(tavo_engine_tavodict_count(manager->engine()), 1);
    // The copy is made readable and writable by the owner only, whatever mode the seed had.
    EXPECT_EQ(test::modeOf(db), 0600);  // the installed seed is 0644
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "EngineManager: DB initial copy",
                  "EngineManager: engine initialized with DB " + db.string(),
                  "EngineManager: fuzzy config applied: jianpin_merge_zh_ch_sh",
                  "EngineManager: input mapping enabled: 1",
                  "EngineManager: smart correction enabled: 1",
                  "EngineManager: sentence model enabled: 1",
                  "EngineManager: correction detail applied: keyboard=1 phonetic=1 max=5",
                  "EngineManager: auto solidify threshold: 0",
                  "EngineManager: no ranker_weights.json (cold start)",
                  "EngineManager: 字向量不可用（没有字向量），跳过 embedding worker",
              }));
    // A second setup changes nothing.
    TavoEngine* engine = manager->engine();
    // Calling earlySetup again keeps the same engine pointer rather than building a second one.
    manager->earlySetup();
    EXPECT_EQ(manager->engine(), engine);
}

TEST_F(EngineManagerTest, AnExistingDatabaseIsNotReplacedByTheSeed) {
    fs::create_directories(*paths.folder);
    makeSeed(*paths.folder / "tavo.db", "已有", "yi you");
    start();
    manager->earlySetup();
    EXPECT_FALSE(contains(messages(), "EngineManager: DB initial copy"));
    // Finding the existing database's word, not the seed's, shows that the file already there was
    // opened as it was.
    char* words = tavo_engine_get_tavodict_words(manager->engine(), nullptr, 10, 0);
    EXPECT_NE(takeString(words).find("已有"), std::string::npos);
}

TEST_F(EngineManagerTest, AnUnusableDatabaseMeansMemoryModeAndTheLogSaysSo) {
    // A folder where the database file should be: nothing can open it.
    fs::create_directories(*paths.folder / "tavo.db");
    start();
    manager->earlySetup();
    ASSERT_NE(manager->engine(), nullptr);
    const std::string why = "the database " + (*paths.folder / "tavo.db").string() +
                            " cannot be opened: nothing learned in this run is kept";
    // The same explanation is returned to callers and written to the log after the "EngineManager:
    // " prefix.
    EXPECT_EQ(manager->unusableDatabase(), why);
    EXPECT_TRUE(contains(messages(), "EngineManager: " + why));
    EXPECT_TRUE(contains(messages(), "EngineManager: engine initialized in memory mode"));
    // The manager leaves whatever blocks the database path in place rather than removing it.
    EXPECT_TRUE(fs::is_directory(*paths.folder / "tavo.db"));
    // Even with no database, the memory-mode engine still turns "nihao" into candidates that
    // include 你好.
    char* candidates = tavo_engine_process(manager->engine(), "nihao");
    EXPECT_NE(takeString(candidates).find("你好"), std::string::npos);
}

TEST_F(EngineManagerTest, ASeedCopyThatFailsLeavesNoDatabaseAndIsTriedAgainAtTheNextStart) {
    // Files may not grow to the seed's size in the child, as on a disk without room for it.
    const auto seedSize = fs::file_size(installed.path() / "tavo.db");
    // Half the seed's size guarantees the copy cannot finish. std::_Exit ends the child at once,
    // with status 3 when no engine was built.
    ASSERT_TRUE(test::runWithFileSizeLimit(seedSize / 2, [&] {
        start();
        manager->earlySetup();
        if (manager->engine() == nullptr) std::_Exit(3);
    }));
    const fs::path db = *paths.folder / "tavo.db";
    // No file whose name starts with "tavo.db" may remain, which covers the database itself and
    // any partial or side file of the failed copy.
    for (const auto& entry : fs::directory_iterator(*paths.folder)) {
        EXPECT_EQ(entry.path().filename().string().rfind("tavo.db", 0), std::string::npos)
            << entry.path();
    }
    auto lines = messages();
    EXPECT_FALSE(contains(lines, "EngineManager: DB initial copy"));
    EXPECT_TRUE(contains(lines, "EngineManager: the dictionary could not be copied to " +
                                    db.string() +
                                    " (File too large); it is copied again at the next start: "
                                    "nothing learned in this run is kept"));
    EXPECT_TRUE(contains(lines, "EngineManager: engine initialized in memory mode"));

    // Without the size limit the next start copies the seed again: the dictionary count is back to
    // 1 and nothing is reported unusable.
    start();
    manager->earlySetup();
    EXPECT_EQ(manager->dbPath(), db);
    EXPECT_EQ(tavo_engine_tavodict_count(manager->engine()), 1);
    EXPECT_EQ(manager->unusableDatabase(), "");
}

TEST_F(EngineManagerTest, TheInstalledSeedIsNeverOpenedToLearnEvenWhenThePerUserFolderIsItsOwn) {
    // As for root with XDG_DATA_HOME at the installation's share folder.
    paths.folder = installed.path();
    const std::string before = test::readFile(installed.path() / "tavo.db");
    start();
    manager->earlySetup();
    ASSERT_NE(manager->engine(), nullptr);
    EXPECT_EQ(tavo_engine_tavodict_count(manager->engine()), -1);  // no database behind it
    EXPECT_NE(manager->unusableDatabase().find("is the installed dictionary"), std::string::npos);
    // Sync is attempted while the per-user folder is the installation, to show that it writes
    // nothing there either.
    manager->syncCedictIfNeeded();
    stop();
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(installed.path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind("tavo.db", 0) == 0) files.push_back(name);
    }
    // Only the seed itself may exist afterwards, with no side files such as a backup or a
    // write-ahead log.
    EXPECT_EQ(files, (std::vector<std::string>{"tavo.db"}));
    EXPECT_EQ(test::readFile(installed.path() / "tavo.db"), before);
}

TEST_F(EngineManagerTest, APerUserFolderThatCannotBeCreatedStillGivesAnEngine) {
    test::writeFile(user.path() / "blocker", "a file, not a folder");
    paths.folder = user.path() / "blocker" / "tavo";
    start();
    manager->earlySetup();
    ASSERT_NE(manager->engine(), nullptr);
    EXPECT_EQ(tavo_engine_tavodict_count(manager->engine()), -1);  // no database behind it
    // With no per-user folder at all, start still has to produce an engine. messages() cannot be
    // used from here on.
    paths.folder.reset();
    stop();
    start();
    manager->earlySetup();
    EXPECT_NE(manager->engine(), nullptr);
}

TEST_F(EngineManagerTest, RankerWeightsAreUsedOnlyWhenTheFileHoldsSevenFiniteNumbers) {
    struct Case {
        std::string file;  // empty: no file; "/": a folder in its place
        std::string line;  // the log line about the weights; empty: none
    };
    const std::string kTrained = "EngineManager: ranker weights loaded (trained): ";
    const std::string kRejected = "EngineManager: ranker_weights.json rejected (";
    // A NaN or 1e999 is rejected by the JSON reader itself. A quoted "4" is rejected by position,
    // counted from 1, so the fourth entry gives "weight 4".
    const Case cases[] = {
        {"", "EngineManager: no ranker_weights.json (cold start)"},
        {"/", kRejected + "not a regular file), cold start"},
        {R"({"weights":[1,2,3,4,5,6]})", kRejected + "6 weights instead of 7), cold start"},
        {R"({"weights":[1,2,3,4,5,6,7,8]})", kRejected + "8 weights instead of 7), cold start"},
        {R"({"weights":[1,2,3,NaN,5,6,7]})", kRejected + "not JSON), cold start"},
        {R"({"weights":[1,2,3,1e999,5,6,7]})", kRejected + "not JSON), cold start"},
        {R"({"weights":[1,2,3,"4",5,6,7]})",
         kRejected + "weight 4 is not a finite number), cold start"},
        {R"([1,2,3,4,5,6,7])", kRejected + "no \"weights\" list), cold start"},
        {"not json", kRejected + "not JSON), cold start"},
        // Seven zeros read fine; they just are not "trained".
        {R"({"weights":[0,0,0,0,0,0,0]})", ""},
        {R"({"weights":[1,0.5,2,-1.25,0,3,1e-3]})", kTrained + "[1.0,0.5,2.0,-1.25,0.0,3.0,0.001]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Clearing the folder also clears the log, so each case sees only its own lines and no
        // weights file left by an earlier case.
        fs::remove_all(*paths.folder);
        fs::create_directories(*paths.folder);
        if (c.file == "/") {
            fs::create_directory(*paths.folder / "ranker_weights.json");
        } else if (!c.file.empty()) {
            test::writeFile(*paths.folder / "ranker_weights.json", c.file);
        }
        start();
        manager->earlySetup();
        std::vector<std::string> about;
        // Only lines mentioning "ranker" are compared, so the other setup lines do not matter
        // here.
        for (const auto& line : messages()) {
            if (line.find("ranker") != std::string::npos) about.push_back(line);
        }
        EXPECT_EQ(about,
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        stop();
    }
}

// Whole numbers get ".0" appended, large and tiny values are written out in plain decimals, and
// negative zero keeps its sign. For example, 1e20 becomes 100000000000000000000.0 and 2.5e-7
// becomes 0.00000025.
TEST(RankerWeightsText, WholeNumbersKeepOneFractionalDigit) {
    const double zeros[7] = {0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(rankerWeightsText(zeros), "[0.0,0.0,0.0,0.0,0.0,0.0,0.0]");
    const double mixed[7] = {1, 0.1, -2, 1e20, 2.5e-7, 100, -0.0};
    EXPECT_EQ(rankerWeightsText(mixed),
              "[1.0,0.1,-2.0,100000000000000000000.0,0.00000025,100.0,-0.0]");
}

TEST_F(EngineManagerTest, APreferenceChangeRepushesTheFiveGroups) {
    start();
    manager->earlySetup();
    // Each preference change pushes the groups again. The solidify line therefore appears three
    // times: once at setup and once for each of the two changes.
    prefs->setBool(prefkey::fuzzyZ_ZH, true);
    // 25 is pushed as max=20, the upper clamp.
    prefs->setInt(prefkey::maxCorrections, 25);
    auto lines = messages();
    EXPECT_TRUE(
        contains(lines, "EngineManager: fuzzy config applied: z_zh,jianpin_merge_zh_ch_sh"));
    EXPECT_TRUE(
        contains(lines, "EngineManager: correction detail applied: keyboard=1 phonetic=1 max=20"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "EngineManager: auto solidify threshold: 0"),
              3);
    // Ranker weights are read only at setup and are not reloaded on a preference change.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "EngineManager: no ranker_weights.json (cold start)"),
              1);
}

TEST_F(EngineManagerTest, AHandEditedCorrectionLimitIsPushedClamped) {
    fs::create_directories(*paths.folder);
    // A limit far beyond the int range is pushed as 20, and the negative threshold as 0.
    test::writeFile(*paths.folder / "preferences.json",
                    R"({"tavo.maxCorrections":99999999999,"tavo.autoSolidifyThreshold":-4})");
    start();
    manager->earlySetup();
    auto lines = messages();
    EXPECT_TRUE(
        contains(lines, "EngineManager: correction detail applied: keyboard=1 phonetic=1 max=20"));
    EXPECT_TRUE(contains(lines, "EngineManager: auto solidify threshold: 0"));
}

TEST_F(EngineManagerTest, TheRecordingOfTypedTextFollowsThePreferenceFromTheStart) {
    fs::create_directories(*paths.folder);
    // Recording is switched off before the manager starts, so text typed before any change is
    // already dropped.
    test::writeFile(*paths.folder / "preferences.json", R"({"tavo.recordTypedText":false})");
    start();
    manager->earlySetup();
    logger->logTypedText("typed while off");
    prefs->setBool(prefkey::recordTypedText, true);
    logger->logTypedText("typed while on");
    prefs->setBool(prefkey::recordTypedText, false);
    logger->logTypedText("typed while off again");
    auto lines = messages();
    EXPECT_FALSE(contains(lines, "typed while off"));
    EXPECT_TRUE(contains(lines, "typed while on"));
    EXPECT_FALSE(contains(lines, "typed while off again"));
}

TEST_F(EngineManagerTest, TheSeedIsSyncedOnceWithABackupThatHoldsEverythingCommitted) {
    start();
    manager->earlySetup();
    TavoEngine* engine = manager->engine();
    // The user word is flushed before the sync, so it counts as committed when the backup is
    // taken.
    tavo_engine_update_user_word(engine, "自造词", "zi zao ci", 3);
    ASSERT_EQ(tavo_engine_flush(engine), 0);

    manager->syncCedictIfNeeded();
    fs::path backup = *paths.folder / "tavo.db.bak";
    auto lines = messages();
    // The fresh copy has no recorded hash yet, so the first sync always finds a change.
    EXPECT_TRUE(contains(lines, "DB content hash changed, syncing..."));
    EXPECT_TRUE(contains(lines, "User DB backed up to " + backup.string()));
    EXPECT_TRUE(contains(lines, "DB synced tavodict_words from builtin (content hash changed)"));

    // The backup, opened on its own, has the flushed user word.
    TempFolder copy;
    fs::copy_file(backup, copy.path() / "b.db");
    // The write-ahead log is copied with the backup when present, because without it the reopened
    // copy might not show the flushed word.
    if (fs::exists(fs::path(backup.string() + "-wal"))) {
        fs::copy_file(backup.string() + "-wal", copy.path() / "b.db-wal");
    }
    TavoEngine* restored = tavo_engine_new_with_db((copy.path() / "b.db").c_str());
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(takeString(tavo_engine_get_user_words(restored)).find("自造词"), std::string::npos);
    tavo_engine_free(restored);

    // A later controller finds the hash recorded.
    manager->syncCedictIfNeeded();
    // The first sync recorded the seed's hash, so a second call only reports that nothing needs
    // doing.
    EXPECT_EQ(messages().back(), "DB up to date, builtin hash matches last sync");
}

TEST_F(EngineManagerTest, NoSyncWithoutAnInstalledSeed) {
    start();
    manager->earlySetup();
    // The seed is removed after setup, so only the sync step sees it missing. It must then write
    // nothing to the log.
    fs::remove(installed.path() / "tavo.db");
    std::size_t before = messages().size();
    manager->syncCedictIfNeeded();
    EXPECT_EQ(messages().size(), before);
}

TEST_F(EngineManagerTest, TheEmbeddingCallbackWritesTheProvidersVectorsForTheEngine) {
    FakeEmbeddingProvider provider;
    provider.vectors["医生"] = {1, 0.5, -0.25};
    provider.vectors["空"] = {};
    start(&provider);
    manager->earlySetup();
    EXPECT_EQ(messages().back(), "EngineManager: 字向量 embedding worker 已注册并启动");

    // The vector is returned as a malloc'd JSON-style text, so the caller frees it with std::free.
    char* vector = tavoEmbeddingCallback("医生");
    ASSERT_NE(vector, nullptr);
    EXPECT_STREQ(vector, "[1,0.5,-0.25]");
    std::free(vector);
    EXPECT_EQ(tavoEmbeddingCallback("汽车"), nullptr);
    // A word with an empty vector is answered like an unknown word, with null.
    EXPECT_EQ(tavoEmbeddingCallback("空"), nullptr);
    EXPECT_EQ(tavoEmbeddingCallback(nullptr), nullptr);
    stop();
    // The provider is held for the whole process, so it is cleared before `provider` goes out of
    // scope. Afterwards even a known word gets null.
    setProcessEmbeddingProvider(nullptr);
    EXPECT_EQ(tavoEmbeddingCallback("医生"), nullptr);
}

}  // namespace
}  // namespace tavo::fe
