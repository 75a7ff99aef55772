#include "core/input_controller.h"

#include <algorithm>

#include "core/app_detector.h"
#include "core/cursor_locator.h"
#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/mode_indicator.h"
#include "core/preferences.h"
#include "core/punctuation_map.h"
#include "core/selection_logger.h"
#include "core/tokenizer.h"
#include "platform/event_loop.h"

namespace tavo::fe {

namespace {

constexpr CharacterRange kNoReplacement{kNotFound, 0};

// Characters as the engine counts them: Unicode scalar values. Candidates are Chinese text, where
// that is also what a user perceives as one character.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// The first character of a UTF-8 text, when it is ASCII.
std::optional<char> firstAscii(const std::string& text) {
    if (text.empty() || static_cast<unsigned char>(text[0]) >= 0x80) return std::nullopt;
    return text[0];
}

std::string takeEngineString(char* text) {
    std::string copy = text != nullptr ? text : "";
    tavo_string_free(text);
    return copy;
}

std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

}  // namespace

TavoInputController::TavoInputController(Services services, CandidatePanel& panel,
                                         const std::shared_ptr<TextClient>& client)
    : services_(std::move(services)),
      panel_(panel),
      currentClient_(client),
      shiftToggle_(
          [&preferences = services_.preferences] { return shiftToggleSettings(preferences); }),
      menu_(menuActions()),
      flushScheduler_(
          services_.loop, services_.logger, [this] { return engine(); },
          [this] { return isComposing_; }),
      self_(std::make_shared<TavoInputController*>(this)) {
    initEngine();
    flushScheduler_.startPeriodic();
    log("InputController initialized");
}

TavoInputController::~TavoInputController() {
    self_.reset();
    flushScheduler_.teardown();
}

void TavoInputController::log(const std::string& message) const {
    services_.logger.log(message);
}

InputMenu::Actions TavoInputController::menuActions() const {
    InputMenu::Actions actions = services_;
    if (services_.converter != nullptr) {
        Preferences& preferences = services_.preferences;
        actions.chineseVariant = [&preferences] { return chineseOutputVariant(preferences); };
        actions.setChineseVariant = [&preferences](ChineseVariant variant) {
            preferences.setString(prefkey::chineseOutput, std::string(storedName(variant)));
        };
    }
    return actions;
}

TavoEngine* TavoInputController::engine() const {
    return services_.engines.engine();
}

void TavoInputController::initEngine() {
    if (engine() == nullptr) services_.engines.earlySetup();
    if (engine() == nullptr) {
        log("Engine failed to initialize");
        return;
    }
    std::weak_ptr<TavoInputController*> weak = self_;
    services_.loop.post([weak] {
        if (auto self = weak.lock()) (*self)->services_.engines.syncCedictIfNeeded();
    });
    const auto& db = services_.engines.dbPath();
    log("Engine shared instance ready: " + (db ? db->string() : std::string("(memory)")));
}

// ---- Events ----

bool TavoInputController::handle(const KeyEvent& event, const std::shared_ptr<TextClient>& client) {
    switch (event.kind) {
        case KeyEventKind::flagsChanged:
            handleFlagsChanged(event);
            return false;
        case KeyEventKind::other:
            return false;
        case KeyEventKind::keyDown:
            break;
    }
    currentClient_ = client;
    shiftToggle_.keyDown();
    refreshPageSize();
    return handleKeyDown(event);
}

void TavoInputController::refreshPageSize() {
    std::int64_t size = services_.preferences.intForKey(prefkey::candidatePageSize);
    page_.setColumns(size >= 1 && size <= 8 ? static_cast<int>(size) : 9);
}

bool TavoInputController::handleKeyDown(const KeyEvent& event) {
    // Keys with a meaning by their code come first, whatever the modifiers: Shift+Return still
    // inserts the letters, Shift+Tab still pages back.
    if (KeyVerdict v = handleCompositionKey(event)) return *v;
    if (KeyVerdict v = handlePagingAndGridKey(event)) return *v;
    // Shortcuts belong to the application, even mid-composition; only then is the text looked at.
    if (event.has(ModifierMask::others)) return false;
    std::optional<char> base = firstAscii(event.charactersIgnoringModifiers);
    if (!base) return false;
    // `characters` may hold a non-ASCII text; only ASCII characters have a meaning here.
    const TypedKey key{*base, event.characters.empty() ? base : firstAscii(event.characters)};

    // English mode before anything that reads the text as pinyin.
    if (KeyVerdict v = handleEnglishMode()) return *v;
    if (KeyVerdict v = handleUpperCase(key)) return *v;
    // A digit picks before the page keys look at the text, and both before letters and
    // punctuation: while composing, "," and "." may be page keys rather than punctuation.
    if (KeyVerdict v = handleDigit(event)) return *v;
    if (KeyVerdict v = handlePageCharacter(key.c())) return *v;
    if (KeyVerdict v = handleLetter(key)) return *v;
    return handlePunctuation(key);
}

// Return, Space, Delete, Escape and Forward Delete end or edit a composition; idle, they are the
// application's.
TavoInputController::KeyVerdict TavoInputController::handleCompositionKey(const KeyEvent& event) {
    switch (event.keyCode) {
        case KeyCode::returnKey:
            if (!isComposing_) return false;
            insert(buffer_);
            resetState();
            return true;
        case KeyCode::space:
            if (!isComposing_) return false;
            commitCandidate(page_.globalSelection(), false);
            return true;
        case KeyCode::deleteKey:
            if (!isComposing_) return false;
            if (event.has(ModifierMask::command)) return removeSelectedCandidate();
            if (!buffer_.empty()) buffer_.pop_back();
            updateComposition();
            return true;
        case KeyCode::escape:
            return handleEscape();
        case KeyCode::forwardDelete:
            if (!isComposing_) return false;
            clearMarkedText();
            resetState();
            return true;
        default:
            return std::nullopt;
    }
}

bool TavoInputController::removeSelectedCandidate() {
    const long g = page_.globalSelection();
    if (page_.at(g) == nullptr) return true;
    std::string text = page_.engineCandidate(g).text;
    if (TavoEngine* e = engine()) tavo_engine_remove(e, text.c_str());
    services_.logger.logTypedText("removed candidate: " + text);
    updateComposition();
    return true;
}

// Tab and the arrows page and move the selection, only while composing.
TavoInputController::KeyVerdict TavoInputController::handlePagingAndGridKey(const KeyEvent& event) {
    if (!isComposing_) return std::nullopt;
    switch (event.keyCode) {
        case KeyCode::tab:
            // Off, Tab is left to the later rungs: it commits the selection and passes.
            if (!services_.preferences.boolForKey(prefkey::pageTurnTab)) return std::nullopt;
            if (event.has(ModifierMask::shift)) {
                pageUp();
            } else {
                pageDown();
            }
            return true;
        case KeyCode::leftArrow:
            moveSelection(CandidateDirection::left);
            return true;
        case KeyCode::rightArrow:
            moveSelection(CandidateDirection::right);
            return true;
        case KeyCode::upArrow:
            moveSelection(CandidateDirection::up);
            return true;
        case KeyCode::downArrow:
            if (page_.isExpanded()) {
                moveSelection(CandidateDirection::down);
            } else {
                openGrid();
            }
            return true;
        default:
            return std::nullopt;
    }
}

void TavoInputController::openGrid() {
    page_.openGrid();
    pendingAnimation_ = true;
    showCandidateWindow(compositionGeneration_);
}

// English mode hands every typed key to the application, with the letters typed so far.
TavoInputController::KeyVerdict TavoInputController::handleEnglishMode() {
    if (!services_.preferences.englishMode()) return std::nullopt;
    if (isComposing_) {
        insert(buffer_);
        resetState();
    }
    return false;
}

// An upper-case letter reaches the application as typed, after the selection.
TavoInputController::KeyVerdict TavoInputController::handleUpperCase(const TypedKey& key) {
    const char c = key.c();
    if (c < 'A' || c > 'Z') return std::nullopt;
    if (isComposing_) commitCurrentSelection();
    return false;
}

TavoInputController::KeyVerdict TavoInputController::handleDigit(const KeyEvent& event) {
    if (!isComposing_) return std::nullopt;
    std::optional<int> d = digitFor(event.keyCode);
    if (!d) return std::nullopt;
    const long global = page_.globalIndexForDigit(*d);
    // A digit past the list is typed text: it commits the selection and passes.
    if (page_.at(global) == nullptr) return std::nullopt;
    commitCandidate(global, event.has(ModifierMask::shift));
    return true;
}

// The page keys each pair of preferences turns on; in the grid they move a row instead.
TavoInputController::KeyVerdict TavoInputController::handlePageCharacter(char c) {
    if (!isComposing_) return std::nullopt;
    struct PageKeys {
        std::string_view preference;
        char previous;
        char next;
    };
    static constexpr PageKeys kPageKeys[] = {
        {prefkey::pageTurnMinusEquals, '-', '='},
        {prefkey::pageTurnBrackets, '[', ']'},
        {prefkey::pageTurnCommaPeriod, ',', '.'},
    };
    for (const PageKeys& keys : kPageKeys) {
        if (c != keys.previous && c != keys.next) continue;
        if (!services_.preferences.boolForKey(keys.preference)) continue;
        const bool next = c == keys.next;
        if (page_.isExpanded()) {
            moveSelection(next ? CandidateDirection::down : CandidateDirection::up);
        } else if (next) {
            pageDown();
        } else {
            pageUp();
        }
        return true;
    }
    return std::nullopt;
}

// A letter starts or extends the composition; an apostrophe only extends one, as a syllable
// separator (idle, it is punctuation).
TavoInputController::KeyVerdict TavoInputController::handleLetter(const TypedKey& key) {
    const char c = key.base;
    if (!isComposing_) chooseInputLayer();
    if (shuangpin_) {
        // Pairs need no separator; a final key that is no letter (";" as ing) is one only where
        // it completes a pair, elsewhere it stays punctuation.
        const bool completesPair = isComposing_ && buffer_.size() % 2 == 1;
        if (!((c >= 'a' && c <= 'z') || (c == ';' && completesPair && shuangpin_->isFinalKey(c)))) {
            return std::nullopt;
        }
    } else if (!((c >= 'a' && c <= 'z') || (c == '\'' && isComposing_))) {
        return std::nullopt;
    }
    if (buffer_.size() >= kMaxBufferLength) {
        // Once per composition state, so a held key does not flood the log.
        if (capLoggedGeneration_ != compositionGeneration_) {
            capLoggedGeneration_ = compositionGeneration_;
            log("composition full at " + std::to_string(kMaxBufferLength) +
                " letters; further letters are dropped");
        }
        return true;
    }
    buffer_.push_back(c);
    updateComposition();
    return true;
}

// The last rung: anything else commits the selection, then is converted or passed.
bool TavoInputController::handlePunctuation(const TypedKey& key) {
    if (isComposing_) commitCurrentSelection();
    if (key.typed && services_.preferences.boolForKey(prefkey::chinesePunctuation)) {
        if (std::optional<std::string> converted =
                services_.punctuation.convert(char32_t(*key.typed))) {
            insert(*converted);
            return true;
        }
    }
    return false;
}

void TavoInputController::handleFlagsChanged(const KeyEvent& event) {
    // Content that a Shift tap could be meant for: a composition or a panel still on screen.
    const bool hasContent = !buffer_.empty() || panel_.isVisible();
    if (shiftToggle_.modifiersChanged(event.modifiers, hasContent, services_.loop.now())) {
        toggleEnglishMode();
    }
}

void TavoInputController::toggleEnglishMode() {
    bool english = !services_.preferences.englishMode();
    services_.preferences.setEnglishMode(english);
    if (services_.modeIndicator != nullptr) {
        services_.modeIndicator->show(english ? "EN" : "中", english);
    }
    log(std::string("模式切换 → ") + (english ? "英文" : "中文"));
}

// ---- Composition ----

void TavoInputController::chooseInputLayer() {
    std::shared_ptr<const ShuangpinLayout> layout = services_.shuangpinLayout;
    std::string problem;
    if (!layout && services_.preferences.boolForKey(prefkey::shuangpinEnabled)) {
        std::optional<std::filesystem::path> folder;
        if (const auto& json = services_.preferences.jsonURL()) folder = json->parent_path();
        ShuangpinLayoutFile found = resolveShuangpinLayout(
            services_.preferences.stringForKey(prefkey::shuangpinLayout).value_or(""), folder);
        layout = found.layout;
        for (const std::string& error : found.errors) problem += "\n  " + error;
    }
    // A layout that cannot be read leaves full pinyin, said once per distinct problem.
    if (!problem.empty() && problem != shuangpinProblem_) {
        log("shuangpin layout unusable, typing full pinyin:" + problem);
    }
    shuangpinProblem_ = problem;
    shuangpin_ = layout;
    // Correction guesses at mistyped letters of full pinyin; shuangpin keys are not those.
    if (TavoEngine* e = engine()) {
        const bool correction =
            !shuangpin_ && services_.preferences.boolForKey(prefkey::smartCorrection);
        tavo_engine_set_smart_correction_enabled(e, correction ? 1 : 0);
    }
}

// What the engine reads: the typed letters, or the syllables of shuangpin keys in full pinyin up
// to the first pair that spells none.
std::string TavoInputController::engineInput() const {
    if (!shuangpin_) return buffer_;
    return readShuangpin(*shuangpin_, buffer_).validPinyin;
}

// Shuangpin keys after those the engine reads: a pick of everything it read leaves them composing.
bool TavoInputController::keysBeyondEngineInput() const {
    return shuangpin_ && readShuangpin(*shuangpin_, buffer_).validKeys < buffer_.size();
}

void TavoInputController::updateComposition() {
    if (buffer_.empty()) {
        isComposing_ = false;
        clearMarkedText();
        panel_.hide();
        return;
    }
    isComposing_ = true;
    ++compositionGeneration_;
    TavoEngine* e = engine();
    // Shown in the variant chosen; the engine's simplified list stays behind it for commits.
    ChineseVariant variant = ChineseVariant::simplified;
    if (services_.converter != nullptr) {
        variant = services_.chineseVariant.value_or(chineseOutputVariant(services_.preferences));
    }
    page_.replaceAll(e != nullptr ? singleStageProcess(e, engineInput()) : std::vector<Candidate>{},
                     services_.converter, variant);
    setMarkedText();
    showCandidateWindow(compositionGeneration_);
}

std::vector<Candidate> TavoInputController::singleStageProcess(TavoEngine* e,
                                                               const std::string& input) {
    char* json = tavo_engine_process(e, input.c_str());
    if (json == nullptr) {
        services_.logger.logTypedText("tavo_engine_process returned null for '" + input + "'");
        return {};
    }
    std::vector<Candidate> list = parseCandidateJSON(takeEngineString(json));
    std::string first;
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
        if (i > 0) first += ", ";
        first += "\"" + list[i].text + "\"";
    }
    services_.logger.logTypedText("query('" + input + "') → " + std::to_string(list.size()) +
                                  " candidates: [" + first + "]");
    return list;
}

void TavoInputController::setMarkedText() {
    std::shared_ptr<TextClient> client = currentClient_.lock();
    if (!client) return;
    std::string shown = shuangpin_ ? readShuangpin(*shuangpin_, buffer_).pinyin : buffer_;
    if (TavoEngine* e = engine(); e != nullptr && !buffer_.empty() && !shuangpin_) {
        if (char* segmented = tavo_engine_segment_buffer(e, buffer_.c_str())) {
            shown = takeEngineString(segmented);
        }
    }
    long length = static_cast<long>(characterCount(shown));
    client->setMarkedText(shown, {length, 0}, kNoReplacement);
}

void TavoInputController::clearMarkedText() {
    if (std::shared_ptr<TextClient> client = currentClient_.lock()) {
        client->setMarkedText("", {0, 0}, kNoReplacement);
    }
}

void TavoInputController::insert(std::string_view text) {
    // An empty insert would end nothing and may confuse clients; there is nothing to place.
    if (text.empty()) return;
    if (std::shared_ptr<TextClient> client = currentClient_.lock()) {
        client->insertText(text, kNoReplacement);
    }
}

std::optional<Rect> TavoInputController::caretRect(const TextClient& client) const {
    if (services_.cursorLocator != nullptr) return services_.cursorLocator->locate(&client);
    return client.firstRectForCharacterRange(client.markedRange());
}

// Deferred so that a burst of keys ends in one show, and stamped so that a show queued for an
// older composition never draws a list that is no longer current.
void TavoInputController::showCandidateWindow(std::uint64_t forGeneration) {
    if (page_.candidates().empty()) {
        panel_.hide();
        return;
    }
    std::weak_ptr<TavoInputController*> weak = self_;
    services_.loop.post([weak, forGeneration] {
        auto self = weak.lock();
        if (!self) return;
        TavoInputController& c = **self;
        if (c.compositionGeneration_ != forGeneration) return;
        std::shared_ptr<TextClient> client = c.currentClient_.lock();
        if (!client) return;
        Rect near = c.caretRect(*client).value_or(Rect{});
        c.panel_.show(c.page_, near, c.pendingAnimation_);
        c.pendingAnimation_ = false;
    });
}

void TavoInputController::pageDown() {
    if (page_.nextPage()) showCandidateWindow(compositionGeneration_);
}

void TavoInputController::pageUp() {
    if (page_.previousPage()) showCandidateWindow(compositionGeneration_);
}

void TavoInputController::moveSelection(CandidateDirection direction) {
    switch (page_.move(direction)) {
        case CandidatePage::Moved::page:
            showCandidateWindow(compositionGeneration_);
            break;
        case CandidatePage::Moved::selection:
            panel_.selectionChanged(page_);
            break;
        case CandidatePage::Moved::nothing:
            break;
    }
}

bool TavoInputController::handleEscape() {
    if (!isComposing_ && !panel_.isVisible()) return false;
    clearMarkedText();
    resetState();
    return true;
}

void TavoInputController::resetState() {
    buffer_.clear();
    page_.clear();
    isComposing_ = false;
    composedText_.clear();
    composedPinyin_.clear();
    composedSolidify_ = false;
    ++compositionGeneration_;
    panel_.hide();
}

// ---- Commits ----

void TavoInputController::commitCurrentSelection() {
    commitCandidate(page_.globalSelection(), false);
}

void TavoInputController::commitCandidate(long globalIndex, bool solidify) {
    const Candidate* shownCandidate = page_.at(globalIndex);
    if (shownCandidate == nullptr) {
        insert(buffer_);
        resetState();
        return;
    }
    // The engine learns its own text; the user receives the text as shown.
    const Candidate& picked = page_.engineCandidate(globalIndex);
    const std::string shown = shownCandidate->text;
    const std::string text = picked.text;
    const std::string pinyin = picked.pinyin;
    TavoEngine* e = engine();
    const std::string input = engineInput();
    const std::size_t chars = characterCount(text);
    // A pick that spells fewer letters than were typed is a piece of a longer word.
    bool partial = false;
    std::size_t covered = 0;
    // Apostrophes typed after the last letter are text the user wants, not syllable marks.
    std::string closingMarks;
    if (isComposing_ && !buffer_.empty() && e != nullptr && chars != 0) {
        covered = lettersCovered(e, input, picked);
        if (covered < input.size() && !keysBeyondEngineInput() &&
            input.find_first_not_of('\'', covered) == std::string::npos) {
            closingMarks = input.substr(covered);
            covered = input.size();
        }
        partial = covered < input.size() || keysBeyondEngineInput();
    }

    if (e != nullptr && services_.teachesEngine) {
        if (partial && solidify) composedSolidify_ = true;
        if (solidify && !partial) {
            tavo_engine_commit_with_solidify(e, text.c_str(), pinyin.c_str(), input.c_str(), 1, 1);
        } else {
            tavo_engine_commit_with_pinyin(e, text.c_str(), pinyin.c_str(), input.c_str(),
                                           partial ? 0 : 1);
        }
    }
    flushScheduler_.scheduleDebounce(FlushScheduler::debounceDelay);

    if (partial) {
        if (commitPiece(text, pinyin, shown, covered)) return;
    } else {
        std::weak_ptr<TavoInputController*> weak = self_;
        services_.loop.post([weak, text, input, all = page_.engineList(), e] {
            if (auto self = weak.lock()) (*self)->logSelection(text, input, all, e);
        });
    }

    if (!composedText_.empty()) commitComposedWord(text, pinyin, e);
    insert(shown + closingMarks);
    resetState();
}

// The letters of `input` a pick stands for: those its reading spells, compound initials and
// half-typed syllables included; for a reading that does not spell the input (a corrected one),
// a syllable per character.
std::size_t TavoInputController::lettersCovered(TavoEngine* e, const std::string& input,
                                                const Candidate& picked) const {
    const std::size_t spelled =
        tavo_engine_reading_prefix_len(e, input.c_str(), picked.pinyin.c_str());
    if (spelled != 0) return spelled;
    const std::size_t chars = characterCount(picked.text);
    if (chars >= tavo_engine_syllable_count(e, input.c_str())) return input.size();
    return tavo_engine_syllable_prefix_len(e, input.c_str(), chars);
}

// Inserts a piece and goes on composing the letters after it, the first `covered` letters of the
// engine's input being the piece's; false when they cannot be told apart from the rest (the pick
// then ends the composition).
bool TavoInputController::commitPiece(const std::string& text, const std::string& pinyin,
                                      const std::string& shown, std::size_t covered) {
    const std::string input = engineInput();
    std::size_t p = covered;
    if (p == 0 || (p >= input.size() && !keysBeyondEngineInput())) return false;
    if (shuangpin_) {
        // The piece's syllables back to the keys that typed them.
        std::optional<std::size_t> keys =
            readShuangpin(*shuangpin_, buffer_).keysForPinyinPrefix(p);
        if (!keys || *keys == 0 || *keys >= buffer_.size()) return false;
        p = *keys;
    }
    if (composedText_.empty()) composedPinyin_.clear();
    composedText_ += text;
    if (!composedPinyin_.empty()) composedPinyin_ += ' ';
    composedPinyin_ += pinyin;
    insert(shown);
    buffer_ = buffer_.substr(p);
    updateComposition();
    return true;
}

// The last piece of a long input: the pieces together are learned as one word.
void TavoInputController::commitComposedWord(const std::string& text, const std::string& pinyin,
                                             TavoEngine* e) {
    composedText_ += text;
    if (!composedPinyin_.empty()) composedPinyin_ += ' ';
    composedPinyin_ += pinyin;
    if (e != nullptr && services_.teachesEngine) {
        std::string joined = withoutSpaces(composedPinyin_);
        if (composedSolidify_) {
            tavo_engine_commit_with_solidify(e, composedText_.c_str(), composedPinyin_.c_str(),
                                             joined.c_str(), 1, 1);
            services_.logger.logTypedText("committed composed word (solidified): " + composedText_ +
                                          " (" + composedPinyin_ + ")");
        } else {
            tavo_engine_commit_with_pinyin(e, composedText_.c_str(), composedPinyin_.c_str(),
                                           joined.c_str(), 1);
            services_.logger.logTypedText("committed composed word: " + composedText_ + " (" +
                                          composedPinyin_ + ")");
        }
        flushScheduler_.flush();
    }
    composedText_.clear();
    composedPinyin_.clear();
    composedSolidify_ = false;
}

void TavoInputController::logSelection(const std::string& text, const std::string& input,
                                       const std::vector<Candidate>& all, TavoEngine* e) {
    if (e != nullptr && !input.empty() && services_.selections != nullptr) {
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const Candidate& c) { return c.text == text; });
        if (it != all.end()) {
            std::string features = takeEngineString(tavo_engine_extract_features(e, input.c_str()));
            std::vector<CandidateBrief> briefs;
            briefs.reserve(all.size());
            for (const Candidate& c : all) {
                briefs.push_back({c.text, c.freq, c.pinyin, c.isCorrection, c.isSentence});
            }
            services_.selections->log(input, briefs, static_cast<std::size_t>(it - all.begin()),
                                      features, {});
        }
    }
    if (characterCount(text) > 1) services_.tokenizer.recordBigrams(text, e, 1);
}

void TavoInputController::selectCandidateOnPage(int index) {
    services_.center.post(candidateSelectedNotification, UserInfo{{"index", index}});
    // Outside the list, the click takes the commit's own out-of-range path.
    commitCandidate(index < 0 ? -1 : page_.globalIndexOnPage(index), false);
}

// ---- Lifecycle ----

void TavoInputController::activateServer(const std::shared_ptr<TextClient>& client) {
    if (client) currentClient_ = client;
    log("Server activated");
}

void TavoInputController::deactivateServer(const std::shared_ptr<TextClient>& client) {
    if (client) currentClient_ = client;
    if (isComposing_) {
        insert(buffer_);
        resetState();
    }
    panel_.hide();
    if (services_.cursorLocator != nullptr) {
        std::optional<std::string> appID;
        if (services_.appDetector != nullptr) {
            appID = services_.appDetector->applicationID(currentClient_.lock().get());
        }
        if (appID) {
            services_.cursorLocator->forgetLastKnownRect(*appID);
        } else {
            services_.cursorLocator->forgetAllLastKnownRects();
        }
    }
    flushScheduler_.flush();
    log("Server deactivated");
}

}  // namespace tavo::fe
