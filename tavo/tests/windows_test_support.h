#pragma once
// The services a management window works over, built as the program builds them over private
// folders: preferences, log, an engine over a real database, and fakes for alerts, file panels
// and word dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <memory>

#include "core/app_detector.h"
#include "core/dictionary_manager_model.h"
#include "core/engine_manager.h"
#include "tests/engine_test_support.h"
#include "platform/fakes/fake_event_loop.h"
#include "platform/fakes/fake_platform.h"
#include "platform/fakes/fakes.h"
#include "core/file_logger.h"
#include "core/preferences.h"
#include "tests/test_support.h"

namespace tavo::fe::test {

// Answers word dialogs from a queue (cancel once it is empty) and records every request.
class FakeWordDialogs final : public WordDialogs {
  public:
    std::deque<std::optional<std::array<std::string, 3>>> answers;
    std::vector<WordDialogRequest> shown;
    std::optional<std::array<std::string, 3>> run(const WordDialogRequest& request) override {
        shown.push_back(request);
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A folder no file can be created in, for this user: a write-protected folder, or /proc where
// permissions do not bind (root).
inline std::filesystem::path unwritableFolder(const std::filesystem::path& parent) {
    if (::geteuid() == 0) return "/proc";
    std::filesystem::path dir = parent / "read-only";
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    return dir;
}

class WindowServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        paths.folder = user.path() / "tavo";
        paths.resourceFolder = installed.path();
        makeSeed(installed.path() / "tavo.db", "测试", "ce shi");
        if (HasFatalFailure()) return;
        logger = std::make_unique<FileLogger>(paths.folder);
        prefs = std::make_unique<Preferences>(loop, center, paths.folder, logger.get());
        engines = std::make_unique<EngineManager>(*prefs, center, *logger, paths, nullptr);
        engines->earlySetup();
        ASSERT_NE(engines->engine(), nullptr);
    }
    void TearDown() override {
        // Read-only folders made by a test must be removable afterwards.
        std::error_code ec;
        std::filesystem::permissions(user.path() / "read-only", std::filesystem::perms::owner_all,
                                     ec);
    }
    TavoEngine* engine() { return engines->engine(); }
    std::filesystem::path dbPath() { return *engines->dbPath(); }
    std::string userDict() { return takeString(tavo_engine_export_user_dict(engine())); }
    std::string systemDict() { return takeString(tavo_engine_export_tavodict_dict(engine())); }
    std::vector<std::string> log() { return logMessages(*paths.folder); }
    // Counts posts of `name` from now on.
    int* countPosts(const std::string& name) {
        auto count = std::make_shared<int>(0);
        subscriptions.push_back(center.observe(name, [count] { ++*count; }));
        counters.push_back(count);
        return count.get();
    }

    TempFolder user;
    TempFolder installed;
    TempFolder files;
    FakeUserPaths paths;
    FakeEventLoop loop;
    NotificationCenter center;
    std::unique_ptr<FileLogger> logger;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<EngineManager> engines;
    FakeAlerts alerts;
    FakeFilePanels panels;
    FakeWordDialogs dialogs;
    FakeWorkspace workspace;
    AppDetector detector{workspace};
    std::vector<Subscription> subscriptions;
    std::vector<std::shared_ptr<int>> counters;
};

}  // namespace tavo::fe::test
