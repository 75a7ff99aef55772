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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/candidate.h"
#include "core/candidate_page.h"
#include "core/candidate_panel.h"
#include "core/chinese_output.h"
#include "core/flush_scheduler.h"
#include "core/input_menu.h"
#include "core/shift_toggle.h"
#include "core/shuangpin.h"
#include "platform/key_event.h"
#include "platform/notification_center.h"
#include "platform/text_client.h"
#include "tavocore.h"

namespace tavo::fe {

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

class TavoInputController {
  public:
    // The longest composition, in letters. The engine's cost grows with the square of the input,
    // so a longer one would stall every keystroke; letters beyond it are swallowed (the user
    // commits what is there and goes on).
    static constexpr std::size_t kMaxBufferLength = 64;
    // Announces each click on a candidate, {"index": page-relative index}, as it reaches the
    // controller.
    static constexpr const char* candidateSelectedNotification = "tavo.candidateSelected";

    // What the controller uses; everything referenced must outlive it. Pointers may be null: no
    // selection log, no badge, no caret search (the client's own rectangle is used). The menu's
    // actions come first, as the menu declares them.
    struct Services : InputMenu::Actions {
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
        // False: picks go into the text but the engine learns nothing from them, so the same
        // letters always give the same candidates (a run that must not learn).
        bool teachesEngine = true;
        // A shuangpin layout that holds whatever the preferences say (a scripted conversion's
        // choice); null leaves it to the preferences.
        std::shared_ptr<const ShuangpinLayout> shuangpinLayout;
        // Shows and commits traditional Chinese when the preference asks for it; without one,
        // simplified only (and no menu item to switch).
        ChineseConverter* converter = nullptr;
        // A variant for this run only (the pipe's --chinese), in place of the preference.
        std::optional<ChineseVariant> chineseVariant;
    };

    // Finds or creates the shared engine and starts the periodic flush. `client` may be null.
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

    // The input method's menu, built from the services.
    const InputMenu& menu() const { return menu_; }

    // A click on the `index`-th candidate of the page shown: commits it (an index outside the
    // list commits the letters as typed) and posts candidateSelectedNotification.
    void selectCandidateOnPage(int index);
    // Page and selection moves for hosts whose panel has its own buttons.
    void pageDown();
    void pageUp();
    void moveSelection(CandidateDirection direction);
    // Ends the composition without committing; the client's marked text is left alone (the
    // caller clears or replaces it first).
    void resetState();

    // The state, for hosts drawing it and for tests.
    const std::string& buffer() const { return buffer_; }
    // The whole list as shown, converted to its end: for tests, never for drawing a page.
    const std::vector<Candidate>& allCandidates() { return page_.all(); }
    const std::vector<Candidate>& candidates() const { return page_.candidates(); }
    int selectedIndex() const { return page_.selectedIndex(); }
    int pageColumns() const { return page_.columns(); }
    int currentPage() const { return page_.page(); }
    // Candidates to a row.
    int pageSize() const { return page_.columns(); }
    bool isExpanded() const { return page_.isExpanded(); }
    bool isComposing() const { return isComposing_; }
    std::uint64_t compositionGeneration() const { return compositionGeneration_; }
    const std::string& composedText() const { return composedText_; }
    const std::string& composedPinyin() const { return composedPinyin_; }
    // The shuangpin layout of the composition, null for full pinyin.
    const ShuangpinLayout* shuangpinLayout() const { return shuangpin_.get(); }
    // Candidates per page: a row, or every row of the grid.
    int effectivePageSize() const { return page_.pageSize(); }
    FlushScheduler& flushScheduler() { return flushScheduler_; }

  private:
    // The key ladder: each rung answers true (it took the key), false (the application gets the
    // key and the ladder stops) or nothing (not its key: the next rung looks at it).
    using KeyVerdict = std::optional<bool>;
    // What a key types, once shortcuts are out of the way.
    struct TypedKey {
        char base;                  // charactersIgnoringModifiers' first character, ASCII
        std::optional<char> typed;  // characters' first character, when ASCII
        char c() const { return typed.value_or('\0'); }
    };

    bool handleKeyDown(const KeyEvent& event);
    KeyVerdict handleCompositionKey(const KeyEvent& event);
    KeyVerdict handlePagingAndGridKey(const KeyEvent& event);
    KeyVerdict handleEnglishMode();
    KeyVerdict handleUpperCase(const TypedKey& key);
    KeyVerdict handleDigit(const KeyEvent& event);
    KeyVerdict handlePageCharacter(char c);
    KeyVerdict handleLetter(const TypedKey& key);
    bool handlePunctuation(const TypedKey& key);
    bool removeSelectedCandidate();
    void openGrid();
    void handleFlagsChanged(const KeyEvent& event);
    void toggleEnglishMode();
    void chooseInputLayer();
    std::string engineInput() const;
    bool keysBeyondEngineInput() const;
    void initEngine();
    TavoEngine* engine() const;
    void updateComposition();
    void setMarkedText();
    void clearMarkedText();
    void showCandidateWindow(std::uint64_t forGeneration);
    std::vector<Candidate> singleStageProcess(TavoEngine* engine, const std::string& input);
    bool handleEscape();
    void commitCurrentSelection();
    void commitCandidate(long globalIndex, bool solidify);
    std::size_t lettersCovered(TavoEngine* engine, const std::string& input,
                               const Candidate& picked) const;
    bool commitPiece(const std::string& text, const std::string& pinyin, const std::string& shown,
                     std::size_t covered);
    void commitComposedWord(const std::string& text, const std::string& pinyin, TavoEngine* engine);
    void logSelection(const std::string& text, const std::string& input,
                      const std::vector<Candidate>& all, TavoEngine* engine);
    void insert(std::string_view text);
    InputMenu::Actions menuActions() const;
    void refreshPageSize();
    std::optional<Rect> caretRect(const TextClient& client) const;
    void log(const std::string& message) const;

    Services services_;
    CandidatePanel& panel_;
    std::weak_ptr<TextClient> currentClient_;

    std::string buffer_;
    CandidatePage page_;
    bool pendingAnimation_ = false;
    bool isComposing_ = false;
    std::uint64_t compositionGeneration_ = 0;
    std::string composedText_;
    std::string composedPinyin_;
    bool composedSolidify_ = false;
    std::uint64_t capLoggedGeneration_ = 0;
    // Chosen when a composition starts, so a preference change never reinterprets keys typed.
    std::shared_ptr<const ShuangpinLayout> shuangpin_;
    std::string shuangpinProblem_;

    ShiftToggle shiftToggle_;
    InputMenu menu_;
    FlushScheduler flushScheduler_;
    // Queued tasks hold a weak reference, so one that runs after the controller is gone does
    // nothing.
    std::shared_ptr<TavoInputController*> self_;
};

}  // namespace tavo::fe
