#include "core/file_logger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

TEST(FileLogger, LinesCarryTheTimeOfDayAndStartACountedFile) {
    TempFolder folder;
    FileLogger logger(folder.path() / "new" / "folder");
    EXPECT_TRUE(fs::exists(folder.path() / "new" / "folder" / "debug.log"));
    logger.log("EngineManager: DB initial copy");
    auto lines = test::readLines(folder.path() / "new" / "folder" / "debug.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].front(), '[');
    EXPECT_NE(lines[0].find("] EngineManager: DB initial copy"), std::string::npos);
    EXPECT_EQ(logger.lineCount(), 1);
}

TEST(FileLogger, AnExistingFileIsCountedByItsLineFeeds) {
    TempFolder folder;
    test::writeFile(folder.path() / "debug.log", "one\ntwo\npartial");
    FileLogger logger(folder.path());
    EXPECT_EQ(logger.lineCount(), 2);
}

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
    EXPECT_EQ(logger.lineCount(), 1501);
    for (int i = 2002; i <= 2500; ++i) logger.log("line " + std::to_string(i));
    EXPECT_EQ(test::logMessages(folder.path()).size(), 1999u);
}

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
    // 2,800 lines rotate once, after which the file holds one line fewer than counted.
    auto messages = test::logMessages(folder.path());
    EXPECT_EQ(static_cast<int>(messages.size()), logger.lineCount() - 1);
    for (const auto& message : messages) EXPECT_EQ(message.rfind("writer ", 0), 0u) << message;
}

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
    EXPECT_EQ(test::modeOf(folder.path() / "debug.log"), 0600);
}

TEST(FileLogger, AnUnwritablePlaceDropsLinesSilently) {
    TempFolder folder;
    test::writeFile(folder.path() / "blocker", "");
    FileLogger logger(folder.path() / "blocker" / "tavo");
    logger.log("lost");
    FileLogger none(std::nullopt);
    none.log("lost too");
    EXPECT_FALSE(fs::exists(folder.path() / "blocker" / "tavo"));
    EXPECT_EQ(none.logPath(), std::nullopt);
}

}  // namespace
}  // namespace tavo::fe
