#pragma once
// The input controller: the key state machine that turns typed letters into a composition, asks
// the engine for candidates, pages and selects among them, commits the pick (learning from it)
// and decides for every key whether the application sees it.
//
// Main thread only. A host makes one controller per client it serves (or one for a framework
// that moves a single engine between input contexts, activating and deactivating it), translates
// its events into KeyEvent, and implements TextClient and CandidatePanel.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/candidate.h"
#include "core/candidate_panel.h"
#include "core/flush_scheduler.h"
#include "platform/key_event.h"
#include "platform/notification_center.h"
#include "platform/text_client.h"
#include "tavocore.h"

namespace tavo::fe {

class Alerts;
class AppDetector;
class CursorLocator;
class EngineManager;
class EventLoop;
class FileLogger;
class ModeIndicator;
class Preferences;
class PunctuationMap;
class SelectionLogger;
class Tokenizer;

enum class CandidateDirection { up, down, left, right };

enum class MenuAction { none, showPreferencesWindow, showAboutPanel, openLogFolder, uninstallTavo };

struct MenuItem {
    std::string title;  // empty for a separator
    std::string keyEquivalent;
    MenuAction action = MenuAction::none;
    bool isSeparator() const { return action == MenuAction::none; }
};

class TavoInputController {
  public:
    // The longest composition, in letters. The engine's cost grows with the square of the input,
    // so a longer one would stall every keystroke; letters beyond it are swallowed (the user
    // commits what is there and goes on).
    static constexpr std::size_t kMaxBufferLength = 64;
    static constexpr int kExpandedRows = 5;
    static constexpr const char* candidateSelectedNotification = "tavo.candidateSelected";
    // The events the controller wants: key-down and modifier-change.
    static constexpr std::uint32_t recognizedEvents = 0x1400;

    // What the controller uses; everything referenced must outlive it. Pointers may be null: no
    // selection log, no badge, no caret search (the client's own rectangle is used), no about
    // panel, no menu action.
    struct Services {
        Services(EventLoop& loop, NotificationCenter& center, Preferences& preferences,
                 EngineManager& engines, FileLogger& logger, PunctuationMap& punctuation,
                 const Tokenizer& tokenizer)
            : loop(loop),
              center(center),
              preferences(preferences),
              engines(engines),
              logger(logger),
              punctuation(punctuation),
              tokenizer(tokenizer) {}
        EventLoop& loop;
        NotificationCenter& center;
        Preferences& preferences;
        EngineManager& engines;
        FileLogger& logger;
        PunctuationMap& punctuation;
        const Tokenizer& tokenizer;
        SelectionLogger* selections = nullptr;
        ModeIndicator* modeIndicator = nullptr;
        CursorLocator* cursorLocator = nullptr;
        AppDetector* appDetector = nullptr;
        Alerts* alerts = nullptr;
        // The per-user folder, opened by the menu's log folder item.
        std::optional<std::filesystem::path> logFolder;
        // The application's short version; "0.1.0" when empty.
        std::string version;
        std::function<void()> showPreferencesWindow;
        std::function<void(const std::filesystem::path&)> openFolder;
        std::function<void()> uninstall;
    };

    // Finds or creates the shared engine, starts the periodic flush and listens for clicks on the
    // panel. `client` may be null.
    TavoInputController(Services services, CandidatePanel& panel,
                        const std::shared_ptr<TextClient>& client);
    // Flushes once, even mid-composition.
    ~TavoInputController();
    TavoInputController(const TavoInputController&) = delete;
    TavoInputController& operator=(const TavoInputController&) = delete;

    // True when the event is consumed; false passes it to the application.
    bool handle(const KeyEvent& event, const std::shared_ptr<TextClient>& client);
    void activateServer(const std::shared_ptr<TextClient>& client);
    // Commits the raw letters of an open composition, hides the panel, forgets the remembered
    // caret of the client's application and flushes.
    void deactivateServer(const std::shared_ptr<TextClient>& client);

    // The typed letters; both are the same.
    std::string composedString() const { return buffer_; }
    std::string originalString() const { return buffer_; }
    // The texts of the current page.
    std::vector<std::string> candidateTexts() const;

    std::vector<MenuItem> menu() const;
    void performMenuAction(MenuAction action);
    // The about panel's informative text.
    std::string aboutText() const;

    // A click on the panel: {"index": page-relative index}; anything else is ignored.
    void handleCandidateSelected(const UserInfo& userInfo);
    // Page and selection moves for hosts whose panel has its own buttons.
    void pageDown();
    void pageUp();
    void moveSelection(CandidateDirection direction);
    // Ends the composition without committing; the client's marked text is left alone (the
    // caller clears or replaces it first).
    void resetState();

    // The state, for hosts drawing it and for tests.
    const std::string& buffer() const { return buffer_; }
    const std::vector<Candidate>& allCandidates() const { return allCandidates_; }
    const std::vector<Candidate>& candidates() const { return candidates_; }
    int selectedIndex() const { return selectedIndex_; }
    int currentPage() const { return currentPage_; }
    int pageSize() const { return pageSize_; }
    bool isExpanded() const { return isExpanded_; }
    bool isComposing() const { return isComposing_; }
    std::uint64_t compositionGeneration() const { return compositionGeneration_; }
    const std::string& composedText() const { return composedText_; }
    const std::string& composedPinyin() const { return composedPinyin_; }
    // Candidates per page: a row, or every row of the grid.
    int effectivePageSize() const { return isExpanded_ ? pageSize_ * kExpandedRows : pageSize_; }
    FlushScheduler& flushScheduler() { return flushScheduler_; }

  private:
    bool handleKeyDown(const KeyEvent& event);
    void handleFlagsChanged(const KeyEvent& event);
    void toggleEnglishMode();
    void initEngine();
    TavoEngine* engine() const;
    void updateComposition();
    void setMarkedText();
    void clearMarkedText();
    void updatePagedCandidates();
    void showCandidateWindow(std::uint64_t forGeneration);
    std::vector<Candidate> singleStageProcess(TavoEngine* engine, const std::string& input);
    bool handleEscape();
    void commitCurrentSelection();
    void commitCandidate(long globalIndex, bool solidify);
    void logSelection(const std::string& text, const std::string& input,
                      const std::vector<Candidate>& all, TavoEngine* engine);
    void insert(std::string_view text);
    int globalSelectionIndex() const { return currentPage_ * effectivePageSize() + selectedIndex_; }
    void refreshPageSize();
    std::optional<Rect> caretRect(const TextClient& client) const;
    void log(const std::string& message) const;

    Services services_;
    CandidatePanel& panel_;
    std::weak_ptr<TextClient> currentClient_;

    std::string buffer_;
    std::vector<Candidate> allCandidates_;
    std::vector<Candidate> candidates_;
    int selectedIndex_ = 0;
    int currentPage_ = 0;
    int pageSize_ = 9;
    bool isExpanded_ = false;
    bool pendingAnimation_ = false;
    bool isComposing_ = false;
    std::uint64_t compositionGeneration_ = 0;
    std::string composedText_;
    std::string composedPinyin_;
    bool composedSolidify_ = false;
    bool shiftWasDown_ = false;
    bool receivedKeyDownSinceShiftRelease_ = false;
    double lastShiftReleaseTime_ = 0;
    std::uint64_t capLoggedGeneration_ = 0;

    FlushScheduler flushScheduler_;
    Subscription candidateSelected_;
    // Queued tasks hold a weak reference, so one that runs after the controller is gone does
    // nothing.
    std::shared_ptr<TavoInputController*> self_;
};

}  // namespace tavo::fe
