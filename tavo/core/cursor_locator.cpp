/*
 * Finds the screen rectangle of the text caret in the focused application. CursorLocator::locate
 * tries sources in order: the client's own caret report via TavoCursorHelper::caretInfo, then the
 * frontmost app's focused accessibility element and its children. After those come an app-family
 * fallback built from the front window, the last rectangle stored for the same app, and finally a
 * point low in a screen's visible frame. For an app not yet verified,
 * tryCompareClientAndAccessibility asks both sources and compares their origins, marking the app
 * verified, or untrusted once the detector's recordDivergence says so. Rectangles from
 * accessibility and the window list are top-left based and get flipped into y-up screen
 * coordinates. Chromium/Electron and WPS results get per-family corrections against the front
 * window's frame. lastKnownRects_ is keyed by application id, with the empty string for an unknown
 * app.
 */
#include "core/cursor_locator.h"

#include <algorithm>
#include <cmath>

#include "core/geometry_text.h"

namespace tavo::fe {

namespace {

constexpr double kFarAway = 10000;  // no caret is this far right or up
// Coordinates below this are rejected; negative positions down to it are allowed.
constexpr double kFarNegative = -3000;
// A rectangle whose x and y are both at or below this counts as no answer, while a caret at (0,
// 500) still passes.
constexpr double kNearZero = 0.000001;
constexpr double kAgreement = 80;  // client and accessibility carets this close agree
// How far outside a window or screen frame a caret may lie and still be accepted, in nearWindow
// and isPlausibleRect.
constexpr double kWindowSlack = 200;
// The Chromium correction and fallback put the caret this far in from the window's side edges and
// kBelowWindowTop below its top edge.
constexpr double kInsetInWindow = 60;
constexpr double kBelowWindowTop = 70;
constexpr double kFallbackHeight = 20;
constexpr double kDefaultScreenTop = 1080;  // window list without screens

bool found(long location) {
    return location != kNotFound;
}

// Near enough to the window that the client's report is believed.
bool nearWindow(Rect r, Rect w) {
    // Edges are inclusive and only the origin is tested, so the rectangle's size never matters.
    return r.x >= w.minX() - kWindowSlack && r.x <= w.maxX() + kWindowSlack &&
           r.y >= w.minY() - kWindowSlack && r.y <= w.maxY() + kWindowSlack;
}

std::string pointText(double x, double y) {
    return formatPoint({x, y});
}

}  // namespace

AppFamilies AppFamilies::standard() {
    AppFamilies f;
    f.chromium = {"com.google.Chrome", "org.chromium.Chromium", "com.brave.Browser",
                  "com.operasoftware.Opera", "com.microsoft.edgemac",
                  // The same browsers by their X11 window class.
                  "Google-chrome", "Chromium", "Brave-browser", "Microsoft-edge"};
    f.electron = {"com.microsoft.VSCode", "com.github.GitHubClient", "com.electron.fiddle", "Code"};
    // These match by prefix; every other id must match exactly.
    f.electronPrefixes = {"com.electron."};
    f.wps = {"com.kingsoft.wpsoffice.mac", "com.kingsoft.wpsoffice.mac.global"};
    return f;
}

bool AppFamilies::isChromiumOrElectron(const std::string& id) const {
    if (chromium.contains(id) || electron.contains(id)) return true;
    return std::any_of(electronPrefixes.begin(), electronPrefixes.end(),
                       [&](const std::string& p) { return id.starts_with(p); });
}

bool AppFamilies::isWPS(const std::string& id) const {
    return wps.contains(id);
}

std::optional<CaretInfo> TavoCursorHelper::caretInfo(const CaretClient& client) {
    CharacterRange m = client.markedRange();
    CharacterRange s = client.selectedRange();
    // c is the caret index: the end of the marked range when there is one, otherwise the start of
    // the selection.
    long c = found(m.location) ? m.location + m.length : s.location;

    if (client.respondsToAttributesForCharacterIndex()) {
        std::vector<long> indices{0};
        // With marked text, index m.length is tried before 0; otherwise only 0.
        if (found(m.location) && found(c) && c >= m.location) indices = {m.length, 0};
        for (long index : indices) {
            auto r = client.attributesForCharacterIndex(index);
            // A zero rectangle counts as no answer and the next index is tried.
            if (r && !r->isZero()) return CaretInfo{*r, "attributesForCharacterIndex"};
        }
    }
    if (found(c)) {
        // A zero-length range at c asks for the insertion point itself.
        Rect r = client.firstRectForCharacterRange({c, 0});
        if (!r.isZero()) return CaretInfo{r, "firstRectForCharacterRange"};
    }
    // Some clients answer nothing for an empty range at the caret but do for the text around it.
    std::optional<CharacterRange> range;
    // The marked range is used only when non-empty; otherwise the selection, even an empty one.
    if (found(m.location) && m.length >= 1) {
        range = m;
    } else if (found(s.location)) {
        range = s;
    }
    if (!range) return std::nullopt;
    Rect r = client.firstRectForCharacterRange(*range);
    if (r.isZero()) return std::nullopt;
    return CaretInfo{r, "firstRectForCharacterRange"};
}

CursorLocator::CursorLocator(Platform platform, AppDetector& detector, UntrustedList untrusted,
                             LogSink log, AppFamilies families)
    : platform_(platform),
      detector_(detector),
      untrusted_(std::move(untrusted)),
      log_(std::move(log)),
      families_(std::move(families)) {}

void CursorLocator::log(const std::string& line) const {
    if (log_) log_(line);
}

std::optional<Rect> CursorLocator::lastKnownRect(const std::string& appID) const {
    auto it = lastKnownRects_.find(appID);
    if (it == lastKnownRects_.end()) return std::nullopt;
    return it->second;
}

Rect CursorLocator::locate(const CaretClient* client) {
    auto b = detector_.applicationID(client);
    log("locate cursor for app: " + b.value_or("unknown"));
    // Every unknown app shares the empty key and so one last-known entry.
    const std::string key = b.value_or("");

    bool skipClientCaret = false;
    if (b) {
        // Both callbacks in untrusted_ are optional; an unset contains treats no app as untrusted.
        if (untrusted_.contains && untrusted_.contains(*b)) {
            log("cursor: skip client caret (untrusted app=" + *b + ")");
            skipClientCaret = true;
        } else if (!detector_.isClientCaretVerified(*b)) {
            // When the comparison yields nothing, locate continues with the normal chain and asks
            // the client again.
            if (auto r = tryCompareClientAndAccessibility(client, *b)) return *r;
        }
    }
    if (!skipClientCaret) {
        if (auto i = locateViaClient(client); i && isPlausibleRect(i->rect)) {
            log("cursor[client-" + i->method + "]: " + pointText(i->rect.x, i->rect.y) + " size " +
                formatSize(i->rect.size()));
            // The family fix runs after the plausibility check, so the corrected rectangle is not
            // rechecked.
            Rect r = applyAppSpecificFix(b, i->rect);
            lastKnownRects_[key] = r;
            return r;
        }
    }
    if (auto a = locateViaAccessibility(); a && isPlausibleRect(*a)) {
        log("cursor[AT-SPI]: " + pointText(a->x, a->y) + " size " + formatSize(a->size()));
        lastKnownRects_[key] = *a;
        return applyAppSpecificFix(b, *a);
    }
    // The fallback result is returned without applyAppSpecificFix.
    if (auto f = locateViaAppSpecificFallback(client, b); f && isPlausibleRect(*f)) {
        log("cursor[app-fix]: " + pointText(f->x, f->y));
        lastKnownRects_[key] = *f;
        return *f;
    }
    // This is whatever an earlier call stored for the key, which may have been a fixed rectangle.
    if (auto it = lastKnownRects_.find(key); it != lastKnownRects_.end()) {
        log("cursor[last-known]: " + pointText(it->second.x, it->second.y));
        return it->second;
    }
    Rect c = centerBottomFallback();
    log("cursor[center-bottom-fallback]: " + pointText(c.x, c.y));
    return c;
}

std::optional<Rect> CursorLocator::tryCompareClientAndAccessibility(const CaretClient* client,
                                                                    const std::string& appID) {
    auto i = locateViaClient(client);
    if (!i || !isPlausibleRect(i->rect)) {
        // A failing client still marks the app verified, and none is returned so locate can try
        // the client once more and then accessibility.
        detector_.markClientCaretVerified(appID);
        log("cursor[A2]: client caret failed for " + appID + ", fall through to AT-SPI");
        return std::nullopt;
    }
    Rect result;
    auto a = locateViaAccessibility();
    if (!a || !isPlausibleRect(*a)) {
        detector_.markClientCaretVerified(appID);
        log("cursor[A2]: AT-SPI failed for " + appID + ", trust client caret");
        result = applyAppSpecificFix(appID, i->rect);
    } else {
        // Only origins are compared; e.g. client (100, 700) and accessibility (150, 760) give dx
        // 50 and dy 60, both within 80, so they agree.
        double dx = std::fabs(i->rect.x - a->x);
        double dy = std::fabs(i->rect.y - a->y);
        std::string detail =
            "(app=" + appID + ", dx=" + formatNumber(dx) + " dy=" + formatNumber(dy) + ")";
        if (dx <= kAgreement && dy <= kAgreement) {
            detector_.markClientCaretVerified(appID);
            log("cursor[A2]: client caret verified " + detail);
            result = applyAppSpecificFix(appID, i->rect);
        } else {
            // One disagreement may be a caret caught mid-move; the second one is a pattern.
            if (detector_.recordDivergence(appID)) {
                // Without an add callback the app is only logged as untrusted.
                if (untrusted_.add) untrusted_.add(appID);
                log("cursor[A2]: client caret marked untrusted " + detail);
            } else {
                log("cursor[A2]: client↔AT-SPI divergence pending " + detail);
            }
            // On a disagreement this call returns the accessibility rectangle whether or not the
            // app was just marked untrusted.
            result = applyAppSpecificFix(appID, *a);
        }
    }
    // Unlike locate, no plausibility check follows the fix here.
    lastKnownRects_[appID] = result;
    return result;
}

std::optional<CaretInfo> CursorLocator::locateViaClient(const CaretClient* client) const {
    if (!client) return std::nullopt;
    auto info = TavoCursorHelper::caretInfo(*client);
    if (!info) return std::nullopt;
    const Rect& r = info->rect;
    // Rejects negative sizes, coordinates outside [-3000, 10000), and an origin at or near zero in
    // both axes.
    if (r.x < kFarNegative || r.y < kFarNegative || r.width < 0 || r.height < 0 ||
        r.x >= kFarAway || r.y >= kFarAway || (r.x <= kNearZero && r.y <= kNearZero)) {
        log("client caret invalid [" + info->method + "]: " + formatRect(r));
        return std::nullopt;
    }
    return info;
}

bool CursorLocator::isPlausibleRect(Rect r) const {
    if (r.x < kFarNegative || r.y < kFarNegative || r.width < 0 || r.height < 0) return false;
    if (!(r.x < kFarAway && r.y < kFarAway)) return false;
    if (!(r.x > kNearZero || r.y > kNearZero)) return false;
    // This makes the effective lower bound -1000, tighter than the one in locateViaClient.
    if (r.x < -1000 || r.y < -1000 || (r.x == 0 && r.y == 0)) return false;
    for (const auto& s : platform_.screens.screens()) {
        // The negative inset grows each screen frame by kWindowSlack on every side; with no
        // screens nothing is plausible.
        if (s.frame.insetBy(-kWindowSlack, -kWindowSlack).contains({r.x, r.y})) return true;
    }
    return false;
}

Rect CursorLocator::convertTopLeftRectToScreen(Rect r) const {
    double top = 0;
    if (auto main = platform_.screens.mainScreen()) {
        top = main->frame.maxY();
    } else if (auto all = platform_.screens.screens(); !all.empty()) {
        top = all.front().frame.maxY();
    }
    // E.g. main screen maxY 1080, r.y 100 and height 20 give y 960; with no screens top stays 0.
    return {r.x, top - r.y - r.height, r.width, r.height};
}

std::optional<Rect> CursorLocator::locateViaAccessibility() const {
    auto app = platform_.workspace.frontmostApplication();
    auto element = app ? platform_.accessibility.focusedElement(app->pid) : nullptr;
    if (!element) {
        log("AT-SPI: no focused element");
        return std::nullopt;
    }
    // Strategies run in order and the first rectangle found wins.
    if (auto r = trySelectedTextRangeBounds(*element)) return r;
    if (auto r = tryInsertionPointBounds(*element)) return r;
    if (auto r = tryFindTextAreaInChildren(*element, 0)) return r;
    log("AT-SPI: all strategies failed");
    return std::nullopt;
}

std::optional<Rect> CursorLocator::trySelectedTextRangeBounds(const AccessibleElement& e) const {
    auto range = e.selectedTextRange();
    if (!range) return std::nullopt;
    // An empty selection is widened to one character so a bounds rectangle is asked for.
    auto bounds = e.boundsForRange({range->location, std::max(range->length, 1L)});
    if (!bounds) return std::nullopt;
    return convertTopLeftRectToScreen(*bounds);
}

std::optional<Rect> CursorLocator::tryInsertionPointBounds(const AccessibleElement& e) const {
    // Without an insertion point, index 0 is used.
    auto bounds = e.boundsForRange({e.insertionPoint().value_or(0), 1});
    if (!bounds) return std::nullopt;
    return convertTopLeftRectToScreen(*bounds);
}

std::optional<Rect> CursorLocator::tryFindTextAreaInChildren(const AccessibleElement& e,
                                                             int depth) const {
    // The focused element is depth 0, so five levels at most are searched.
    if (depth > 4) return std::nullopt;
    switch (e.role()) {
        case AccessibleRole::textArea:
        case AccessibleRole::textField:
        case AccessibleRole::staticText:
        case AccessibleRole::webArea:
        case AccessibleRole::group:
            if (auto r = trySelectedTextRangeBounds(e)) return r;
            if (auto r = tryInsertionPointBounds(e)) return r;
            // Whether or not these strategies found a rectangle for a text-like role, the children
            // are searched next, depth first.
            break;
        case AccessibleRole::other:
            break;
    }
    for (const auto& child : e.children()) {
        if (!child) continue;
        if (auto r = tryFindTextAreaInChildren(*child, depth + 1)) return r;
    }
    return std::nullopt;
}

std::optional<Rect> CursorLocator::frontmostWindowRectViaWindowList() const {
    auto app = platform_.workspace.frontmostApplication();
    if (!app) {
        log("window list: no frontmost app");
        return std::nullopt;
    }
    auto list = platform_.windows.onScreenWindows();
    if (!list) {
        log("window list: copy window info failed");
        return std::nullopt;
    }
    const std::string pid = std::to_string(app->pid);
    for (const auto& w : *list) {
        // The first window in list order owned by the app's pid that has bounds is used.
        if (w.ownerPID != app->pid) continue;
        if (!w.bounds) {
            log("window list: matched pid=" + pid + " but no bounds, skipping");
            continue;
        }
        // Same flip as convertTopLeftRectToScreen, except that with no screens the top is
        // kDefaultScreenTop instead of 0.
        double top = kDefaultScreenTop;
        if (auto main = platform_.screens.mainScreen()) {
            top = main->frame.maxY();
        } else if (auto all = platform_.screens.screens(); !all.empty()) {
            top = all.front().frame.maxY();
        }
        const Rect& b = *w.bounds;
        return Rect{b.x, top - b.y - b.height, b.width, b.height};
    }
    log("window list: no window for pid=" + pid);
    return std::nullopt;
}

std::optional<Rect> CursorLocator::frontmostWindowRectViaAccessibility() const {
    auto app = platform_.workspace.frontmostApplication();
    if (!app) return std::nullopt;
    auto frame = platform_.accessibility.focusedWindowFrame(app->pid);
    if (!frame) return std::nullopt;
    return convertTopLeftRectToScreen(*frame);
}

std::optional<Rect> CursorLocator::windowRect() const {
    if (auto w = frontmostWindowRectViaWindowList()) return w;
    // Accessibility's focused window is asked only when the window list yields nothing.
    return frontmostWindowRectViaAccessibility();
}

Rect CursorLocator::applyAppSpecificFix(const std::optional<std::string>& appID, Rect r) const {
    if (!appID) return r;
    // Chromium/Electron is checked first, so an id in both families gets the Chromium fix.
    if (families_.isChromiumOrElectron(*appID)) return fixChromiumRect(r);
    if (families_.isWPS(*appID)) return fixWPSRect(r);
    return r;
}

Rect CursorLocator::fixChromiumRect(Rect r) const {
    auto w = windowRect();
    // A caret near the window, or no known window, keeps the client rectangle.
    if (!w || nearWindow(r, *w)) return r;
    // The lower bound wins in a window narrower than both insets.
    double x = std::max(w->minX() + kInsetInWindow, std::min(r.x, w->maxX() - kInsetInWindow));
    double y = w->maxY() - kBelowWindowTop;
    log("Chromium fix: client caret " + pointText(r.x, r.y) + " far from window " + formatRect(*w) +
        " → " + pointText(x, y));
    return {x, y, r.width, r.height};
}

Rect CursorLocator::fixWPSRect(Rect r) const {
    auto w = windowRect();
    if (w && nearWindow(r, *w)) {
        log("WPS: keep client caret " + formatRect(r) + ", inside window " + formatRect(*w));
        return r;
    }
    auto all = platform_.screens.screens();
    // Mirrors y against the first screen's top without subtracting the height, and against 0 with
    // no screens.
    double y = (all.empty() ? 0 : all.front().frame.maxY()) - r.y;
    log("WPS fix: flip client caret y " + formatNumber(r.y) + " → " + formatNumber(y));
    return {r.x, y, r.width, r.height};
}

std::optional<Rect> CursorLocator::locateViaAppSpecificFallback(
    const CaretClient* client, const std::optional<std::string>& appID) const {
    if (!appID) return std::nullopt;
    Rect i;
    if (client) {
        // i stays default-constructed when the client gives no caret, and unlike locateViaClient
        // nothing filters it here.
        if (auto info = TavoCursorHelper::caretInfo(*client)) i = info->rect;
    }
    if (families_.isChromiumOrElectron(*appID)) {
        if (auto w = windowRect()) {
            // A client x above 1 is kept; otherwise the caret goes kInsetInWindow in from the
            // window's left edge.
            double x = i.x > 1 ? i.x : w->minX() + kInsetInWindow;
            double y = w->maxY() - kBelowWindowTop;
            log("Chromium fallback: window=" + formatRect(*w) + " → " + pointText(x, y));
            return Rect{x, y, 0, kFallbackHeight};
        }
    }
    if (families_.isWPS(*appID) && i.x > 0 && i.y > 0) {
        auto all = platform_.screens.screens();
        double height = all.empty() ? 0 : all.front().frame.height;
        // This uses the first screen's height rather than its maxY, which differ for a screen
        // whose frame does not start at y 0.
        return Rect{i.x, height - i.y, i.width, i.height};
    }
    return std::nullopt;
}

Rect CursorLocator::centerBottomFallback() const {
    const Rect nowhere{0, 0, 0, kFallbackHeight};
    auto all = platform_.screens.screens();
    std::optional<Screen> screen;
    // With a front window, only the screen containing its centre is used; a centre off every
    // screen returns nowhere without trying the main screen.
    if (auto w = windowRect()) {
        Point centre{w->midX(), w->midY()};
        for (const auto& s : all) {
            if (s.frame.contains(centre)) {
                screen = s;
                break;
            }
        }
    } else {
        screen = platform_.screens.mainScreen();
        if (!screen && !all.empty()) screen = all.front();
    }
    if (!screen) return nowhere;
    const Rect& v = screen->visibleFrame;
    // Horizontally centred and a third of the way up the visible frame; e.g. visible y 0..900
    // gives y 300.
    return {v.midX(), v.minY() + v.height / 3, 0, kFallbackHeight};
}

}  // namespace tavo::fe
