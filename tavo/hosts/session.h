#pragma once
// The process-wide front-end services every host starts from: the main loop, the per-user
// folders, the log, the preferences, the one engine, punctuation and the word breaker.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/input_controller.h"
#include "core/preferences.h"
#include "core/punctuation_map.h"
#include "core/selection_logger.h"
#include "core/tokenizer.h"
#include "core/user_folders.h"
#include "platform/linux/char_vectors.h"
#include "platform/linux/glib_event_loop.h"
#include "platform/linux/icu_word_tokenizer.h"
#include "platform/linux/installed_user_paths.h"
#include "platform/linux/opencc_converter.h"
#include "platform/notification_center.h"

namespace tavo::fe {

// Shows `folder` in the application the desktop opens folders with; false, logged with the
// reason, when there is none (no file manager installed) or it could not be started.
bool openInFileManager(const std::filesystem::path& folder, FileLogger& log);

// For a process that runs all day: glibc raises its threshold for mapping a large block each
// time one is freed, and the lexicon is the largest, so after an engine restart such blocks land
// on the heap, where freeing them rarely gives memory back. A fixed threshold keeps them mapped.
void useSteadyAllocation();

// Shows a desktop notification through the notification service of the user's session bus;
// false, logged with the reason, when there is no session bus or no service answers.
bool notifyDesktop(const std::string& summary, const std::string& body, FileLogger& log);

// Main thread only; one per process.
class Session {
  public:
    // With `learn` false nothing the session does reaches the per-user database: the engine runs
    // over a private copy of it (or of the installed seed) that is deleted at the end, and no
    // selection records or log lines quoting typed text are written. Such a run also removes
    // the copies that killed runs left. The similarity bonus is left out too, since it arrives
    // from a worker thread and would make the same input give different candidates.
    explicit Session(bool learn);
    // For a host that runs inside another program: its main loop is that program's, and the
    // installed resources are found from where the host's own files are, not from the program.
    Session(bool learn, std::unique_ptr<EventLoop> hostLoop, InstalledUserPaths hostPaths);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // What a controller needs; the host fills in its own parts (caret search, menu actions).
    // Folders open in the user's file manager; a failure is logged, and the menu tells the user
    // where the host gives it alerts.
    TavoInputController::Services services();
    bool learns() const { return learn_; }

  private:
    // GLib's default context, which the program's own hosts run, unless the host brings a loop.
    std::unique_ptr<EventLoop> ownLoop_;

  public:
    EventLoop& loop;
    NotificationCenter center;
    InstalledUserPaths paths;
    UserFolders folders;
    std::unique_ptr<FileLogger> logger;
    std::unique_ptr<Preferences> preferences;
    // Before the engine, which calls it from its worker until it is freed.
    std::unique_ptr<CharVectorEmbedding> embedding;
    std::unique_ptr<EngineManager> engines;
    PunctuationMap punctuation;
    IcuWordTokenizer words;
    Tokenizer tokenizer{words};
    std::unique_ptr<OpenCCConverter> converter;
    // The Chinese shown for this run only (--chinese), in place of the preference.
    std::optional<ChineseVariant> chineseVariant;
    std::unique_ptr<SelectionLogger> selections;

  private:
    bool learn_;
    std::optional<std::filesystem::path> privateCopy_;
    // Held open while the copy is in use: its lock marks the copy as a live run's.
    int privateLock_ = -1;
};

// Where the input method runs without a terminal, the user learns from the desktop that the
// database could not be used; nothing when it could.
void tellWhenTheDatabaseIsUnusable(const Session& session);

}  // namespace tavo::fe
