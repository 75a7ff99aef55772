// Showing a folder where the desktop has no application for folders.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hosts/session.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

// No file manager: the desktop's application lists are empty folders. The failure comes back,
// and the log says which folder and why.
TEST(OpenFolder, WithoutAFileManagerTheFailureIsReportedAndLogged) {
    test::TempFolder tmp;
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        std::filesystem::create_directories(tmp.path() / name);
        setenv(name, (tmp.path() / name).c_str(), 1);
    }
    const std::filesystem::path logs = tmp.path() / "logs";
    {
        FileLogger log(logs);
        EXPECT_FALSE(openInFileManager(tmp.path(), log));
    }
    const std::string text = test::readFile(logs / "debug.log");
    EXPECT_NE(text.find("cannot open folder " + tmp.path().string() + ": "), std::string::npos)
        << text;
}

}  // namespace
}  // namespace tavo::fe
