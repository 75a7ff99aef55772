#pragma once
// Finds the text caret on screen for the candidate panel. Clients report their caret unreliably,
// so three sources are combined — the client itself, the front application's accessibility tree
// and the front window's frame — with plausibility checks, per-application trust, fixes for two
// families of applications, the last good rectangle per application, and a fallback near the
// bottom of the screen. Every step writes a log line; that is how a misplaced panel is diagnosed.
//
// On Linux the three sources are the rectangle the client reports to the input method framework
// (IBus's cursor location), AT-SPI's caret of the focused text object, and the frame of the
// focused window from the X11 window list. Applications are named by their X11 window class, the
// program an IBus client names, or their process.
//
// Main thread only, except the AppDetector it shares.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_detector.h"
#include "platform/accessibility.h"
#include "platform/caret_client.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/window_list.h"
#include "platform/workspace.h"

namespace tavo::fe {

// Applications whose caret reports need fixing, by identifier. Data rather than code, so that
// each platform's identifiers sit beside each other.
struct AppFamilies {
    std::set<std::string> chromium;
    std::set<std::string> electron;
    std::vector<std::string> electronPrefixes;
    std::set<std::string> wps;

    // The browsers' and editors' identifiers on both platforms.
    static AppFamilies standard();
    bool isChromiumOrElectron(const std::string& appID) const;
    bool isWPS(const std::string& appID) const;
};

struct CaretInfo {
    Rect rect;
    std::string method;  // "attributesForCharacterIndex" or "firstRectForCharacterRange"
};

struct TavoCursorHelper {
    // The caret as the client reports it, unchecked.
    static std::optional<CaretInfo> caretInfo(const CaretClient& client);
};

class CursorLocator {
  public:
    using LogSink = std::function<void(std::string_view)>;

    struct Platform {
        const Workspace& workspace;
        const Accessibility& accessibility;
        const WindowList& windows;
        const Screens& screens;
    };
    // The persisted list of applications whose own caret reports are never used again.
    struct UntrustedList {
        std::function<bool(const std::string&)> contains;
        // Adds an identifier and schedules saving it, without announcing a preference change.
        std::function<void(const std::string&)> add;
    };

    // Every reference must outlive the locator. The AppDetector is shared with whoever resets it.
    CursorLocator(Platform platform, AppDetector& detector, UntrustedList untrusted, LogSink log,
                  AppFamilies families = AppFamilies::standard());

    // The caret rectangle for `client` (null when the client has gone), in screen coordinates
    // with y up. Always answers; at worst (0, 0, 0, 20).
    Rect locate(const CaretClient* client);

    // Deactivation forgets the remembered rectangle of the client's application, or all of them.
    void forgetLastKnownRect(const std::string& appID) { lastKnownRects_.erase(appID); }
    void forgetAllLastKnownRects() { lastKnownRects_.clear(); }
    std::optional<Rect> lastKnownRect(const std::string& appID) const;

    // The steps of `locate`, each usable alone.
    std::optional<CaretInfo> locateViaClient(const CaretClient* client) const;
    std::optional<Rect> locateViaAccessibility() const;
    bool isPlausibleRect(Rect r) const;
    // From top-left based coordinates (y down from the primary display's top) to screen ones.
    Rect convertTopLeftRectToScreen(Rect r) const;
    std::optional<Rect> frontmostWindowRectViaWindowList() const;
    std::optional<Rect> frontmostWindowRectViaAccessibility() const;
    Rect applyAppSpecificFix(const std::optional<std::string>& appID, Rect r) const;
    std::optional<Rect> locateViaAppSpecificFallback(const CaretClient* client,
                                                     const std::optional<std::string>& appID) const;
    Rect centerBottomFallback() const;

  private:
    std::optional<Rect> tryCompareClientAndAccessibility(const CaretClient* client,
                                                         const std::string& appID);
    std::optional<Rect> trySelectedTextRangeBounds(const AccessibleElement& e) const;
    std::optional<Rect> tryInsertionPointBounds(const AccessibleElement& e) const;
    std::optional<Rect> tryFindTextAreaInChildren(const AccessibleElement& e, int depth) const;
    std::optional<Rect> windowRect() const;
    Rect fixChromiumRect(Rect r) const;
    Rect fixWPSRect(Rect r) const;
    void log(const std::string& line) const;

    Platform platform_;
    AppDetector& detector_;
    UntrustedList untrusted_;
    LogSink log_;
    AppFamilies families_;
    std::map<std::string, Rect> lastKnownRects_;  // "" for applications without an identifier
};

}  // namespace tavo::fe
