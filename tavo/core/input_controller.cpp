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
#include "platform/alerts.h"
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
      flushScheduler_(
          services_.loop, services_.logger, [this] { return engine(); },
          [this] { return isComposing_; }),
      self_(std::make_shared<TavoInputController*>(this)) {
    initEngine();
    flushScheduler_.startPeriodic();
    candidateSelected_ = services_.center.observe(
        candidateSelectedNotification,
        [this](const UserInfo& userInfo) { handleCandidateSelected(userInfo); });
    log("InputController initialized");
}

TavoInputController::~TavoInputController() {
    self_.reset();
    flushScheduler_.teardown();
}

void TavoInputController::log(const std::string& message) const {
    services_.logger.log(message);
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
    receivedKeyDownSinceShiftRelease_ = true;
    lastShiftReleaseTime_ = 0;
    refreshPageSize();
    return handleKeyDown(event);
}

void TavoInputController::refreshPageSize() {
    std::int64_t size = services_.preferences.intForKey(prefkey::candidatePageSize);
    pageSize_ = size >= 1 && size <= 8 ? static_cast<int>(size) : 9;
}

// The order matters: keys with a meaning by code come first whatever the modifiers (so Shift+Return
// still inserts the letters), then paging keys that exist only while composing, then shortcuts
// are let through, and only then is the key's text looked at.
bool TavoInputController::handleKeyDown(const KeyEvent& event) {
    const bool shift = event.has(ModifierMask::shift);
    switch (event.keyCode) {
        case KeyCode::returnKey:
            if (!isComposing_) return false;
            insert(buffer_);
            resetState();
            return true;
        case KeyCode::space:
            if (!isComposing_) return false;
            commitCandidate(globalSelectionIndex(), false);
            return true;
        case KeyCode::deleteKey:
            if (!isComposing_) return false;
            if (event.has(ModifierMask::command)) {
                long g = globalSelectionIndex();
                if (g < 0 || g >= static_cast<long>(allCandidates_.size())) return true;
                std::string text = allCandidates_[static_cast<std::size_t>(g)].text;
                if (TavoEngine* e = engine()) tavo_engine_remove(e, text.c_str());
                log("removed candidate: " + text);
                updateComposition();
                return true;
            }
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
            break;
    }

    if (isComposing_) {
        switch (event.keyCode) {
            case KeyCode::tab:
                if (!services_.preferences.boolForKey(prefkey::pageTurnTab)) break;
                if (shift) {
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
                if (isExpanded_) {
                    moveSelection(CandidateDirection::down);
                } else {
                    isExpanded_ = true;
                    currentPage_ = 0;
                    selectedIndex_ = 0;
                    updatePagedCandidates();
                    pendingAnimation_ = true;
                    showCandidateWindow(compositionGeneration_);
                }
                return true;
            default:
                break;
        }
    }

    if (event.has(ModifierMask::others)) return false;

    std::optional<char> c0 = firstAscii(event.charactersIgnoringModifiers);
    if (!c0) return false;
    // `characters` may hold a non-ASCII text; only ASCII characters have a meaning here.
    std::optional<char> typed = event.characters.empty() ? c0 : firstAscii(event.characters);
    const char c = typed.value_or('\0');

    if (services_.preferences.englishMode()) {
        if (isComposing_) {
            insert(buffer_);
            resetState();
        }
        return false;
    }

    if (c >= 'A' && c <= 'Z') {
        if (isComposing_) commitCurrentSelection();
        return false;
    }

    if (isComposing_) {
        if (std::optional<int> d = digitFor(event.keyCode)) {
            int onPage = isExpanded_ ? (selectedIndex_ / pageSize_) * pageSize_ + *d - 1 : *d - 1;
            long global = static_cast<long>(currentPage_) * effectivePageSize() + onPage;
            if (global < static_cast<long>(allCandidates_.size())) {
                commitCandidate(global, shift);
                return true;
            }
        }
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
            if (c == keys.next) {
                if (isExpanded_) {
                    moveSelection(CandidateDirection::down);
                } else {
                    pageDown();
                }
            } else if (isExpanded_) {
                moveSelection(CandidateDirection::up);
            } else {
                pageUp();
            }
            return true;
        }
    }

    if ((*c0 >= 'a' && *c0 <= 'z') || (*c0 == '\'' && isComposing_)) {
        if (buffer_.size() >= kMaxBufferLength) {
            // Once per composition state, so a held key does not flood the log.
            if (capLoggedGeneration_ != compositionGeneration_) {
                capLoggedGeneration_ = compositionGeneration_;
                log("composition full at " + std::to_string(kMaxBufferLength) +
                    " letters; further letters are dropped");
            }
            return true;
        }
        buffer_.push_back(*c0);
        updateComposition();
        return true;
    }

    if (isComposing_) commitCurrentSelection();
    if (typed && services_.preferences.boolForKey(prefkey::chinesePunctuation)) {
        if (std::optional<std::string> converted = services_.punctuation.convert(char32_t(c))) {
            insert(*converted);
            return true;
        }
    }
    return false;
}

void TavoInputController::handleFlagsChanged(const KeyEvent& event) {
    const bool shiftDown = event.has(ModifierMask::shift);
    if (shiftWasDown_ && !shiftDown) {
        const bool hasContent = !buffer_.empty() || panel_.isVisible();
        const bool hadKey = receivedKeyDownSinceShiftRelease_;
        const bool others = event.has(ModifierMask::others);
        std::string mode =
            services_.preferences.stringForKey(prefkey::shiftToggleMode).value_or("");
        if (mode == "off") {
            receivedKeyDownSinceShiftRelease_ = false;
            shiftWasDown_ = false;
            return;
        }
        if (mode == "double") {
            if (!others && !hasContent && !hadKey) {
                double now = services_.loop.now();
                std::int64_t ms =
                    services_.preferences.intForKey(prefkey::shiftDoubleClickInterval);
                if (ms == 0) {
                    ms = 400;
                } else if (ms > 999) {
                    ms = 1000;
                } else if (ms < 201) {
                    ms = 200;
                }
                if (now - lastShiftReleaseTime_ <= static_cast<double>(ms) / 1000.0) {
                    toggleEnglishMode();
                    lastShiftReleaseTime_ = 0;
                } else {
                    lastShiftReleaseTime_ = now;
                }
            }
            if (hadKey) lastShiftReleaseTime_ = 0;
            receivedKeyDownSinceShiftRelease_ = false;
            shiftWasDown_ = false;
            return;
        }
        bool enabled =
            mode == "single" || services_.preferences.boolForKey(prefkey::shiftToggleEnabled);
        if (enabled && !others && !hasContent && !hadKey) toggleEnglishMode();
        receivedKeyDownSinceShiftRelease_ = false;
    } else if (!shiftWasDown_ && shiftDown) {
        receivedKeyDownSinceShiftRelease_ = false;
    }
    shiftWasDown_ = shiftDown;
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
    allCandidates_ = e != nullptr ? singleStageProcess(e, buffer_) : std::vector<Candidate>{};
    currentPage_ = 0;
    updatePagedCandidates();
    setMarkedText();
    showCandidateWindow(compositionGeneration_);
}

std::vector<Candidate> TavoInputController::singleStageProcess(TavoEngine* e,
                                                               const std::string& input) {
    char* json = tavo_engine_process(e, input.c_str());
    if (json == nullptr) {
        log("tavo_engine_process returned null for '" + input + "'");
        return {};
    }
    std::vector<Candidate> list = parseCandidateJSON(takeEngineString(json));
    std::string first;
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
        if (i > 0) first += ", ";
        first += "\"" + list[i].text + "\"";
    }
    log("query('" + input + "') → " + std::to_string(list.size()) + " candidates: [" + first + "]");
    return list;
}

void TavoInputController::setMarkedText() {
    std::shared_ptr<TextClient> client = currentClient_.lock();
    if (!client) return;
    std::string shown = buffer_;
    if (TavoEngine* e = engine(); e != nullptr && !buffer_.empty()) {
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

void TavoInputController::updatePagedCandidates() {
    std::size_t e = static_cast<std::size_t>(effectivePageSize());
    std::size_t start = static_cast<std::size_t>(currentPage_) * e;
    std::size_t end = std::min(start + e, allCandidates_.size());
    candidates_.clear();
    if (start < allCandidates_.size()) {
        candidates_.assign(allCandidates_.begin() + static_cast<long>(start),
                           allCandidates_.begin() + static_cast<long>(end));
    }
    selectedIndex_ = 0;
}

std::optional<Rect> TavoInputController::caretRect(const TextClient& client) const {
    if (services_.cursorLocator != nullptr) return services_.cursorLocator->locate(&client);
    return client.firstRectForCharacterRange(client.markedRange());
}

// Deferred so that a burst of keys ends in one show, and stamped so that a show queued for an
// older composition never draws a list that is no longer current.
void TavoInputController::showCandidateWindow(std::uint64_t forGeneration) {
    if (candidates_.empty()) {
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
        c.panel_.show(c.candidates_, c.selectedIndex_, near, c.isExpanded_, c.pageSize_,
                      c.pendingAnimation_);
        c.pendingAnimation_ = false;
    });
}

void TavoInputController::pageDown() {
    std::optional<int> target = CandidateNavigator::pageDownTarget(
        currentPage_, static_cast<int>(allCandidates_.size()), effectivePageSize());
    if (!target) return;
    currentPage_ += 1;
    updatePagedCandidates();
    showCandidateWindow(compositionGeneration_);
}

void TavoInputController::pageUp() {
    if (currentPage_ < 1) return;
    currentPage_ -= 1;
    updatePagedCandidates();
    showCandidateWindow(compositionGeneration_);
}

void TavoInputController::moveSelection(CandidateDirection direction) {
    const int n = static_cast<int>(candidates_.size());
    if (n == 0) return;
    int s = selectedIndex_;
    const int p = pageSize_;
    if (!isExpanded_) {
        bool forward =
            direction == CandidateDirection::down || direction == CandidateDirection::right;
        s = forward ? (s + 1) % n : (s - 1 + n) % n;
    } else {
        switch (direction) {
            case CandidateDirection::down:
                if (s + p < n) {
                    s += p;
                } else if (static_cast<long>(currentPage_ + 1) * p * kExpandedRows <
                           static_cast<long>(allCandidates_.size())) {
                    pageDown();
                    return;
                }
                break;
            case CandidateDirection::up:
                if (s - p >= 0) {
                    s -= p;
                } else if (currentPage_ >= 1) {
                    int col = s % p;
                    currentPage_ -= 1;
                    updatePagedCandidates();
                    showCandidateWindow(compositionGeneration_);
                    int m = static_cast<int>(candidates_.size());
                    selectedIndex_ = m == 0 ? 0 : std::min(m - 1, col + ((m - 1) / p) * p);
                    return;
                }
                break;
            case CandidateDirection::left:
                s = std::max(0, s - 1);
                break;
            case CandidateDirection::right:
                s = std::min(n - 1, s + 1);
                break;
        }
    }
    selectedIndex_ = s;
    panel_.setSelectedIndex(s);
}

bool TavoInputController::handleEscape() {
    if (!isComposing_ && !panel_.isVisible()) return false;
    clearMarkedText();
    resetState();
    return true;
}

void TavoInputController::resetState() {
    buffer_.clear();
    allCandidates_.clear();
    candidates_.clear();
    selectedIndex_ = 0;
    currentPage_ = 0;
    isExpanded_ = false;
    isComposing_ = false;
    composedText_.clear();
    composedPinyin_.clear();
    composedSolidify_ = false;
    ++compositionGeneration_;
    panel_.hide();
}

// ---- Commits ----

void TavoInputController::commitCurrentSelection() {
    commitCandidate(globalSelectionIndex(), false);
}

void TavoInputController::commitCandidate(long globalIndex, bool solidify) {
    if (globalIndex < 0 || globalIndex >= static_cast<long>(allCandidates_.size())) {
        insert(buffer_);
        resetState();
        return;
    }
    const Candidate& picked = allCandidates_[static_cast<std::size_t>(globalIndex)];
    const std::string text = picked.text;
    const std::string pinyin = picked.pinyin;
    TavoEngine* e = engine();
    const std::size_t chars = characterCount(text);
    bool partial = false;
    if (isComposing_ && !buffer_.empty() && e != nullptr && chars != 0) {
        partial = chars < tavo_engine_syllable_count(e, buffer_.c_str());
    }

    if (e != nullptr) {
        if (partial && solidify) composedSolidify_ = true;
        if (solidify && !partial) {
            tavo_engine_commit_with_solidify(e, text.c_str(), pinyin.c_str(), buffer_.c_str(), 1,
                                             1);
        } else {
            tavo_engine_commit_with_pinyin(e, text.c_str(), pinyin.c_str(), buffer_.c_str(),
                                           partial ? 0 : 1);
        }
    }
    flushScheduler_.scheduleDebounce(FlushScheduler::debounceDelay);

    if (partial) {
        std::size_t p = tavo_engine_syllable_prefix_len(e, buffer_.c_str(), chars);
        if (p > 0 && p < buffer_.size()) {
            if (composedText_.empty()) composedPinyin_.clear();
            composedText_ += text;
            if (!composedPinyin_.empty()) composedPinyin_ += ' ';
            composedPinyin_ += pinyin;
            insert(text);
            buffer_ = buffer_.substr(p);
            updateComposition();
            return;
        }
    } else {
        std::weak_ptr<TavoInputController*> weak = self_;
        services_.loop.post([weak, text, input = buffer_, all = allCandidates_, e] {
            if (auto self = weak.lock()) (*self)->logSelection(text, input, all, e);
        });
    }

    if (!composedText_.empty()) {
        composedText_ += text;
        if (!composedPinyin_.empty()) composedPinyin_ += ' ';
        composedPinyin_ += pinyin;
        if (e != nullptr) {
            std::string joined = withoutSpaces(composedPinyin_);
            if (composedSolidify_) {
                tavo_engine_commit_with_solidify(e, composedText_.c_str(), composedPinyin_.c_str(),
                                                 joined.c_str(), 1, 1);
                log("committed composed word (solidified): " + composedText_ + " (" +
                    composedPinyin_ + ")");
            } else {
                tavo_engine_commit_with_pinyin(e, composedText_.c_str(), composedPinyin_.c_str(),
                                               joined.c_str(), 1);
                log("committed composed word: " + composedText_ + " (" + composedPinyin_ + ")");
            }
            flushScheduler_.flush();
        }
        composedText_.clear();
        composedPinyin_.clear();
        composedSolidify_ = false;
    }
    insert(text);
    resetState();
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

void TavoInputController::handleCandidateSelected(const UserInfo& userInfo) {
    if (!userInfo.is_object()) return;
    auto it = userInfo.find("index");
    if (it == userInfo.end() || !it->is_number_integer()) return;
    // A value from outside: checked before the arithmetic, which could otherwise overflow. Out of
    // range it takes the commit's own out-of-range path.
    const long size = static_cast<long>(allCandidates_.size());
    long index = it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(size)
                     ? size
                     : it->get<long>();
    if (index < 0 || index > size) index = size;
    long global = index + static_cast<long>(currentPage_) * effectivePageSize();
    commitCandidate(std::min(global, size), false);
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

std::vector<std::string> TavoInputController::candidateTexts() const {
    std::vector<std::string> texts;
    for (const Candidate& c : candidates_) texts.push_back(c.text);
    return texts;
}

// ---- Menu ----

std::vector<MenuItem> TavoInputController::menu() const {
    return {
        {"tavo 偏好设置…", ",", MenuAction::showPreferencesWindow},
        {"关于 tavo", "", MenuAction::showAboutPanel},
        {},
        {"打开日志文件夹", "", MenuAction::openLogFolder},
        {},
        {"卸载 tavo…", "", MenuAction::uninstallTavo},
    };
}

std::string TavoInputController::aboutText() const {
    std::string version = services_.version.empty() ? "0.1.0" : services_.version;
    return "极简 macOS 拼音输入法\n\n版本 " + version + "\n\n引擎 tavocore (C++20)，前端 C++20";
}

void TavoInputController::performMenuAction(MenuAction action) {
    switch (action) {
        case MenuAction::showPreferencesWindow:
            if (services_.showPreferencesWindow) services_.showPreferencesWindow();
            break;
        case MenuAction::showAboutPanel:
            if (services_.alerts != nullptr) {
                services_.alerts->run(
                    Alert{AlertStyle::informational, "tavo", aboutText(), {"好"}});
            }
            break;
        case MenuAction::openLogFolder:
            if (services_.openFolder && services_.logFolder) {
                services_.openFolder(*services_.logFolder);
            }
            break;
        case MenuAction::uninstallTavo:
            if (services_.uninstall) services_.uninstall();
            break;
        case MenuAction::none:
            break;
    }
}

}  // namespace tavo::fe
