#pragma once
// The process-wide front-end services every host starts from: the main loop, the per-user
// folders, the log, the preferences, the one engine, punctuation and the word breaker.
#include <filesystem>
#include <memory>
#include <optional>

#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/input_controller.h"
#include "core/preferences.h"
#include "core/punctuation_map.h"
#include "core/selection_logger.h"
#include "core/tokenizer.h"
#include "core/user_folders.h"
#include "linux/glib_event_loop.h"
#include "linux/icu_word_tokenizer.h"
#include "linux/installed_user_paths.h"
#include "notification_center.h"

namespace tavo::fe {

// Main thread only; one per process.
class Session {
  public:
    // With `learn` false nothing the session does reaches the per-user database: the engine runs
    // over a private copy of it (or of the installed seed) that is deleted at the end, and no
    // selection records are written.
    explicit Session(bool learn);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // What a controller needs; the host fills in its own parts (caret search, menu actions).
    TavoInputController::Services services();
    bool learns() const { return learn_; }

    GLibEventLoop loop;
    NotificationCenter center;
    InstalledUserPaths paths;
    UserFolders folders;
    std::unique_ptr<FileLogger> logger;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<EngineManager> engines;
    PunctuationMap punctuation;
    IcuWordTokenizer words;
    Tokenizer tokenizer{words};
    std::unique_ptr<SelectionLogger> selections;

  private:
    bool learn_;
    std::optional<std::filesystem::path> privateCopy_;
};

}  // namespace tavo::fe
