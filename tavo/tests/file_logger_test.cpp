/*
 * Exercises FileLogger only through the file it writes: each test builds a logger over a temporary
 * folder, logs, then reads debug.log back with the shared helpers, whose logMessages returns each
 * line without its bracketed time prefix. The cases cover several behaviours. Construction creates
 * the folder and the file. The line count follows the file's line feeds. The write that would make
 * a 2,001st line cuts the file to its newest 1,500. Lines stay whole under concurrent writers and
 * under two writers over one folder. Typed-text lines obey a switch, in a file of mode 0600. Lines
 * are dropped silently when nothing can be written.
 */
#include "core/file_logger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// The constructor creates both missing folders and an empty debug.log before the first line is
// logged.
TEST(FileLogger, LinesCarryTheTimeOfDayAndStartACountedFile) {
    TempFolder folder;
    FileLogger logger(folder.path() / "new" / "folder");
    EXPECT_TRUE(fs::exists(folder.path() / "new" / "folder" / "debug.log"));
    logger.log("EngineManager: DB initial copy");
    auto lines = test::readLines(folder.path() / "new" / "folder" / "debug.log");
    ASSERT_EQ(lines.size(), 1u);
    // The time itself varies, so only its opening bracket and the "] " before the message are
    // checked.
    EXPECT_EQ(lines[0].front(), '[');
    EXPECT_NE(lines[0].find("] EngineManager: DB initial copy"), std::string::npos);
    EXPECT_EQ(logger.lineCount(), 1);
}

// Three pieces but two line feeds: the unterminated "partial" is not counted as a line.
TEST(FileLogger, AnExistingFileIsCountedByItsLineFeeds) {
    TempFolder folder;
    test::writeFile(folder.path() / "debug.log", "one\ntwo\npartial");
    FileLogger logger(folder.path());
    EXPECT_EQ(logger.lineCount(), 2);
}

// Rotation happens on the write that would make a 2,001st line, not after the 2,000th, and keeps
// the newest lines.
TEST(FileLogger, TheLine2001RotatesTheFileDownTo1500) {
    TempFolder folder;
    FileLogger logger(folder.path());
    for (int i = 1; i <= 2000; ++i) logger.log("line " + std::to_string(i));
    EXPECT_EQ(test::readLines(folder.path() / "debug.log").size(), 2000u);

    logger.log("line 2001");
    auto messages = test::logMessages(folder.path());
    // The last 1,500 pieces of a file ending in a line feed are 1,499 lines; the new one follows.
    ASSERT_EQ(messages.size(), 1500u);
    EXPECT_EQ(messages.front(), "line 502");
    EXPECT_EQ(messages.back(), "line 2001");
    EXPECT_EQ(logger.lineCount(), 1500);
    // From 1,500, another 499 lines reach only 1,999, below the rotation point, so none is
    // dropped.
    for (int i = 2002; i <= 2500; ++i) logger.log("line " + std::to_string(i));
    EXPECT_EQ(test::logMessages(folder.path()).size(), 1999u);
}

// Four threads share one logger and log 700 lines each.
TEST(FileLogger, ConcurrentWritersNeitherLoseNorInterleaveLines) {
    TempFolder folder;
    FileLogger logger(folder.path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&logger, t] {
            for (int i = 0; i < 700; ++i)
                logger.log("writer " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& writer : writers) writer.join();
    // 2,800 lines rotate once, after which the count is the file's again.
    auto messages = test::logMessages(folder.path());
    // The counter matches the file after all the writes, so no count was lost to the race.
    EXPECT_EQ(static_cast<int>(messages.size()), logger.lineCount());
    // Every message still starts with "writer ", which would fail if two lines were merged or one
    // was split mid-text.
    for (const auto& message : messages) EXPECT_EQ(message.rfind("writer ", 0), 0u) << message;
}

// logTypedText lines obey the recording switch; plain log lines are written whatever it says.
TEST(FileLogger, LinesQuotingTypedTextAreDroppedWhileRecordingIsOffTheOthersStay) {
    TempFolder folder;
    FileLogger logger(folder.path());
    logger.logTypedText("query('nihao') → 3 candidates");
    logger.setRecordTypedText(false);
    logger.logTypedText("query('mima') → 3 candidates");
    logger.log("Server activated");
    logger.setRecordTypedText(true);
    logger.logTypedText("committed composed word: 你好 (ni hao)");
    EXPECT_EQ(test::logMessages(folder.path()),
              (std::vector<std::string>{"query('nihao') → 3 candidates", "Server activated",
                                        "committed composed word: 你好 (ni hao)"}));
    // The log is readable and writable by its owner only.
    EXPECT_EQ(test::modeOf(folder.path() / "debug.log"), 0600);

    // A run that records nothing never quotes typed text, whatever the preference says.
    FileLogger quiet(folder.path() / "quiet", false);
    quiet.setRecordTypedText(true);
    quiet.logTypedText("query('mima') → 3 candidates");
    quiet.log("Server activated");
    EXPECT_EQ(test::logMessages(folder.path() / "quiet"),
              (std::vector<std::string>{"Server activated"}));
}

// 1,900 earlier lines leave room for 100 more before the rotation point.
TEST(FileLogger, AProcessKeepsWritingToTheLogAnotherProcessRotated) {
    TempFolder folder;
    std::string earlier;
    for (int i = 0; i < 1900; ++i) earlier += "[t] earlier " + std::to_string(i) + "\n";
    test::writeFile(folder.path() / "debug.log", earlier);
    // Two loggers over one folder are two writers, each with its own open file, as two processes.
    FileLogger first(folder.path());
    first.log("first opens the log");
    // second counts 1,901 lines on opening. Its 100th line, "second 99", would be the 2,001st, so
    // it rotates the file to 1,500 and appends its remaining 50 after.
    FileLogger second(folder.path());
    for (int i = 0; i < 150; ++i) second.log("second " + std::to_string(i));
    // first last counted 1,901 and opened the file before second rotated it; its line must still
    // land at the end of the file the folder now holds.
    first.log("first after the rotation");
    auto messages = test::logMessages(folder.path());
    EXPECT_LE(messages.size(), static_cast<std::size_t>(FileLogger::maxLines));
    EXPECT_EQ(messages.back(), "first after the rotation");
    EXPECT_TRUE(test::contains(messages, "second 149"));
    // first's count equals the rotated file's lines rather than its own earlier total plus one.
    EXPECT_EQ(first.lineCount(), static_cast<int>(messages.size()));
}

// A line that would cross the process's file size limit is not written in part.
TEST(FileLogger, ALineThatDoesNotFitIsLeftOutWhole) {
    TempFolder folder;
    test::writeFile(folder.path() / "debug.log", "[t] before\n");
    const auto size = fs::file_size(folder.path() / "debug.log");
    // The limit leaves 40 bytes over the current size, fewer than the 200-character line needs, so
    // that write cannot complete.
    ASSERT_TRUE(test::runWithFileSizeLimit(size + 40, [&] {
        FileLogger logger(folder.path());
        logger.log(std::string(200, 'x'));
    }));
    // A fresh logger appends normally afterwards, and the file holds only before and after, with
    // nothing of the x line.
    FileLogger logger(folder.path());
    logger.log("after");
    EXPECT_EQ(test::logMessages(folder.path()), (std::vector<std::string>{"before", "after"}));
}

// A regular file named blocker stands where a folder must be created, so the logger cannot make
// its place; logging then neither throws nor creates anything.
TEST(FileLogger, AnUnwritablePlaceDropsLinesSilently) {
    TempFolder folder;
    test::writeFile(folder.path() / "blocker", "");
    FileLogger logger(folder.path() / "blocker" / "tavo");
    logger.log("lost");
    // A logger given no place at all reports no log path and drops every line.
    FileLogger none(std::nullopt);
    none.log("lost too");
    EXPECT_FALSE(fs::exists(folder.path() / "blocker" / "tavo"));
    EXPECT_EQ(none.logPath(), std::nullopt);
}

}  // namespace
}  // namespace tavo::fe
