/*
 * Tests the per-user folder setup and the writers of per-user files. prepareUserFolders takes the
 * files of the old single folder and moves the config and state ones into their own folders. It
 * leaves data files where they are and makes both files and folders private. It also handles files
 * it must not move, several starts at the same moment, and a state folder on another file system.
 * The last test runs each writer against a file's place that holds nothing, a link or a FIFO. Each
 * test works on a FakeUserPaths whose three folders lie under one TempFolder.
 */
#include "core/user_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/preferences.h"
#include "core/selection_logger.h"
#include "platform/fakes/fake_event_loop.h"
#include "platform/fakes/fake_platform.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::modeOf;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// data is the old single folder itself, so data files stay where they are.
enum class Place { data, config, state };

// Every per-user file an earlier version kept in its one folder, and where it belongs now.
struct OldFile {
    const char* name;
    Place place;
};
// Four data, two config and three state files, so five files must move: the count the tests
// expect.
constexpr OldFile kOldFiles[] = {
    {"tavo.db", Place::data},
    {"tavo.db-wal", Place::data},
    {"tavo.db.bak", Place::data},
    {"ranker_weights.json", Place::data},
    {"preferences.json", Place::config},
    {"preferences.json.bad", Place::config},
    {"debug.log", Place::state},
    {"selections.jsonl", Place::state},
    {"tavocore-panic.log", Place::state},
};

std::string contentOf(const char* name) {
    // Each file gets distinct content, so a file that lands in the wrong place, or is swapped with
    // another, shows up.
    return std::string("what ") + name + " held\n";
}

class UserFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The data folder is also the old folder: leaveOldFiles fills it, and only the config and
        // state folders start out missing.
        paths.folder = root.path() / "data" / "tavo";
        paths.config = root.path() / "config" / "tavo";
        paths.state = root.path() / "state" / "tavo";
    }

    fs::path folderOf(Place place) const {
        switch (place) {
            case Place::config:
                return *paths.config;
            case Place::state:
                return *paths.state;
            case Place::data:
                break;
        }
        // Data falls through the switch to the old folder.
        return *paths.folder;
    }

    // The one folder of an earlier version, readable by every user, as such versions left it.
    void leaveOldFiles() {
        // 0755 and 0644 are the loose modes that prepareUserFolders must tighten to 0700 and 0600.
        fs::create_directories(*paths.folder);
        ::chmod(paths.folder->c_str(), 0755);
        for (const OldFile& f : kOldFiles) {
            writeFile(*paths.folder / f.name, contentOf(f.name));
            ::chmod((*paths.folder / f.name).c_str(), 0644);
        }
    }

    static std::vector<std::string> movedLines(const std::vector<std::string>& report) {
        std::vector<std::string> moved;
        std::copy_if(report.begin(), report.end(), std::back_inserter(moved),
                     [](const std::string& line) { return line.find(" moved ") != line.npos; });
        return moved;
    }

    TempFolder root;
    FakeUserPaths paths;
};

TEST_F(UserFoldersTest, FilesOfAnEarlierVersionMoveOnceAndTheDatabaseStays) {
    leaveOldFiles();
    std::vector<std::string> report;
    UserFolders folders = prepareUserFolders(paths, report);
    EXPECT_EQ(folders.data, paths.folder);
    EXPECT_EQ(folders.config, paths.config);
    EXPECT_EQ(folders.state, paths.state);

    std::vector<std::string> expectedReport;
    for (const OldFile& f : kOldFiles) {
        SCOPED_TRACE(f.name);
        fs::path now = folderOf(f.place) / f.name;
        EXPECT_EQ(readFile(now), contentOf(f.name));
        // Every file ends up private, including the four data files that were never moved.
        EXPECT_EQ(modeOf(now), 0600);
        if (f.place != Place::data) {
            // symlink_status makes a leftover link at the old place count too.
            EXPECT_FALSE(fs::exists(fs::symlink_status(*paths.folder / f.name)));
            expectedReport.push_back("Per-user files: moved " + (*paths.folder / f.name).string() +
                                     " to " + now.string());
        }
    }
    EXPECT_EQ(report, expectedReport);
    for (Place place : {Place::data, Place::config, Place::state}) {
        EXPECT_EQ(modeOf(folderOf(place)), 0700) << folderOf(place);
    }

    // The next start finds nothing to move.
    report.clear();
    prepareUserFolders(paths, report);
    // A second run finds no old files left in the old folder, so it reports nothing and changes
    // nothing.
    EXPECT_TRUE(report.empty());
    EXPECT_EQ(readFile(*paths.config / "preferences.json"), contentOf("preferences.json"));
}

TEST_F(UserFoldersTest, WhatCannotMoveWithoutLossStaysWhereItIs) {
    leaveOldFiles();
    // The new place is already taken, and the old log is a link an earlier user made.
    fs::create_directories(*paths.config);
    // Another preferences.json already sits at the new place and must not be overwritten.
    writeFile(*paths.config / "preferences.json", "newer settings");
    fs::remove(*paths.folder / "debug.log");
    writeFile(root.path() / "victim", "keep me");
    fs::create_symlink(root.path() / "victim", *paths.folder / "debug.log");

    std::vector<std::string> report;
    prepareUserFolders(paths, report);
    EXPECT_EQ(readFile(*paths.config / "preferences.json"), "newer settings");
    EXPECT_EQ(readFile(*paths.folder / "preferences.json"), contentOf("preferences.json"));
    EXPECT_TRUE(fs::is_symlink(*paths.folder / "debug.log"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(*paths.state / "debug.log")));
    EXPECT_EQ(readFile(root.path() / "victim"), "keep me");
    EXPECT_TRUE(test::contains(
        report, "Per-user files: " + (*paths.folder / "preferences.json").string() +
                    " left where it is, " + (*paths.config / "preferences.json").string() +
                    " already exists"));
    EXPECT_TRUE(test::contains(report, "Per-user files: " + (*paths.folder / "debug.log").string() +
                                           " is not a plain file, left where it is"));
    // Of the five files to move, preferences.json is blocked by the existing file and debug.log is
    // a link, which leaves three.
    EXPECT_EQ(movedLines(report).size(), 3u);  // preferences.json.bad, selections, panic log
}

TEST_F(UserFoldersTest, StartsAtTheSameMomentMoveEachFileOnce) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(root.path() / "data");
        fs::remove_all(root.path() / "config");
        fs::remove_all(root.path() / "state");
        leaveOldFiles();
        constexpr int kStarts = 4;
        // A spin barrier: each thread decrements the counter and spins until all four have
        // arrived, so the calls start almost together. Twenty rounds give the race several chances
        // to show.
        std::atomic<int> waiting{kStarts};
        std::mutex lock;
        std::vector<std::string> report;
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.emplace_back([&] {
                std::vector<std::string> mine;
                --waiting;
                while (waiting.load() > 0) std::this_thread::yield();
                prepareUserFolders(paths, mine);
                std::lock_guard guard(lock);
                report.insert(report.end(), mine.begin(), mine.end());
            });
        }
        for (auto& t : starts) t.join();
        // One line per moved file, from whichever start moved it, and nothing else.
        EXPECT_EQ(movedLines(report).size(), 5u);
        // The total equals the moved lines: a start that lost the race reports no failure for a
        // file another start already moved.
        EXPECT_EQ(report.size(), 5u);
        for (const OldFile& f : kOldFiles) {
            EXPECT_EQ(readFile(folderOf(f.place) / f.name), contentOf(f.name)) << f.name;
        }
    }
}

TEST_F(UserFoldersTest, AFolderOnAnotherFileSystemGetsAWholeCopyAndTheOldFileGoes) {
    std::string pattern = "/dev/shm/tavo-state-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
    struct stat shm {};
    struct stat tmp {};
    ::stat(pattern.c_str(), &shm);
    ::stat(root.path().c_str(), &tmp);
    // Equal device numbers mean /dev/shm is on the same file system, where a move cannot show the
    // copy path, so the test is skipped.
    if (shm.st_dev == tmp.st_dev) {
        fs::remove_all(pattern);
        GTEST_SKIP() << "/dev/shm is not another file system here";
    }
    paths.state = fs::path(pattern) / "tavo";
    leaveOldFiles();
    std::vector<std::string> report;
    prepareUserFolders(paths, report);
    for (const char* name : {"debug.log", "selections.jsonl", "tavocore-panic.log"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readFile(*paths.state / name), contentOf(name));
        EXPECT_EQ(modeOf(*paths.state / name), 0600);
        // After the copy the old file is removed, so it exists in only one place.
        EXPECT_FALSE(fs::exists(*paths.folder / name));
    }
    // All five files are still reported as moved, including the config ones that stayed on the
    // same file system.
    EXPECT_EQ(movedLines(report).size(), 5u);
    EXPECT_EQ(report.size(), 5u);
    // /dev/shm is outside the private root, so this folder must be removed by hand.
    fs::remove_all(pattern);
}

// What is found in a per-user file's place: nothing, a link to another file, or a FIFO.
enum class Planted { nothing, link, fifo };

TEST_F(UserFoldersTest, NoWriterFollowsALinkOrWaitsOnAFifoInItsFilesPlaceAndWhatItMakesIsPrivate) {
    FakeEventLoop loop;
    NotificationCenter center;
    struct Case {
        const char* file;
        Place place;
        // For the dictionary, the planted place is the in-progress name tavo.db.copying, while the
        // finished file is tavo.db.
        const char* made;  // the file the writer makes when nothing is planted
        std::function<void(FakeUserPaths&)> write;
    };
    const Case cases[] = {
        {"debug.log", Place::state, "debug.log",
         [](FakeUserPaths& p) {
             FileLogger logger(p.state);
             logger.log("a line");
         }},
        {"selections.jsonl", Place::state, "selections.jsonl",
         [&](FakeUserPaths& p) {
             SelectionLogger selections(p.state, [&] { return loop.now(); });
             selections.log("ni", {{"你", 1, "ni"}}, 0, "", {});
         }},
        {"preferences.json", Place::config, "preferences.json",
         [&](FakeUserPaths& p) {
             Preferences preferences(loop, center, p.config, nullptr);
             preferences.setBool(prefkey::pageTurnTab, true);
             // Advancing the fake clock by the save delay triggers the saved write that the test
             // watches.
             loop.advance(Preferences::saveDelay);
         }},
        {"tavo.db.copying", Place::data, "tavo.db",
         [&](FakeUserPaths& p) {
             // The build's share folder supplies the resources the engine needs to make a
             // dictionary.
             p.resourceFolder = TAVO_TEST_SHARE_DIR;
             FileLogger logger(std::nullopt);
             Preferences preferences(loop, center, std::nullopt, nullptr);
             EngineManager engines(preferences, center, logger, p, nullptr);
             engines.earlySetup();
             // The backup made before a dictionary sync is private too.
             engines.backupUserDb();
             EXPECT_EQ(modeOf(*p.folder / "tavo.db.bak"), 0600);
         }},
    };
    const fs::path victim = root.path() / "victim";
    for (const Case& c : cases) {
        for (Planted planted : {Planted::nothing, Planted::link, Planted::fifo}) {
            SCOPED_TRACE(std::string(c.file) + " " + std::to_string(static_cast<int>(planted)));
            // Each case starts with none of the three folders, so earlier runs leave no files or
            // modes behind.
            for (const char* kind : {"data", "config", "state"}) fs::remove_all(root.path() / kind);
            writeFile(victim, "keep me");
            const fs::path place = folderOf(c.place) / c.file;
            fs::create_directories(place.parent_path());
            if (planted == Planted::link) fs::create_symlink(victim, place);
            if (planted == Planted::fifo) {
                ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0);
            }

            // A writer that opens the FIFO and waits is unblocked after ten seconds and the check
            // fails, instead of the test hanging.
            EXPECT_TRUE(test::finishesWithoutWaitingOn(place, [&] { c.write(paths); }));
            EXPECT_EQ(readFile(victim), "keep me");
            // Modes are checked only when nothing was planted: with a link or FIFO, the writer may
            // leave the place as it found it.
            if (planted == Planted::nothing) {
                EXPECT_EQ(modeOf(folderOf(c.place) / c.made), 0600);
                EXPECT_EQ(modeOf(folderOf(c.place)), 0700);
            }
        }
    }
}

}  // namespace
}  // namespace tavo::fe
