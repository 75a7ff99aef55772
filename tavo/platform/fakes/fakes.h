#pragma once
// Screens, accessibility, window list, workspace, text client and text measuring as plain data a
// test fills in.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/caret_client.h"
#include "platform/screens.h"
#include "platform/text_measurer.h"
#include "platform/window_list.h"
#include "platform/workspace.h"

namespace tavo::fe {

class FakeScreens : public Screens {
  public:
    std::vector<Screen> list;
    std::optional<std::size_t> mainIndex = 0;  // index into `list`; none = no main screen

    std::vector<Screen> screens() const override { return list; }
    std::optional<Screen> mainScreen() const override {
        if (!mainIndex || *mainIndex >= list.size()) return std::nullopt;
        return list[*mainIndex];
    }
};

// ASCII characters are half the point size wide, every other character the full point size, so
// that expected layouts can be worked out by hand.
class FakeTextMeasurer : public TextMeasurer {
  public:
    double width(std::string_view utf8, double pointSize) const override;
};

class FakeElement : public AccessibleElement {
  public:
    AccessibleRole roleValue = AccessibleRole::other;
    std::optional<CharacterRange> selection;
    std::optional<long> insertion;
    std::map<std::pair<long, long>, Rect> bounds;  // (location, length) -> top-left based bounds
    std::vector<std::shared_ptr<FakeElement>> kids;
    mutable std::vector<CharacterRange> boundsAsked;

    AccessibleRole role() const override { return roleValue; }
    std::optional<CharacterRange> selectedTextRange() const override { return selection; }
    std::optional<long> insertionPoint() const override { return insertion; }
    std::optional<Rect> boundsForRange(CharacterRange range) const override;
    std::vector<std::shared_ptr<const AccessibleElement>> children() const override {
        return {kids.begin(), kids.end()};
    }
};

class FakeAccessibility : public Accessibility {
  public:
    std::map<long, std::shared_ptr<FakeElement>> focused;  // pid -> focused element
    std::map<long, Rect> windowFrames;                     // pid -> top-left based frame

    std::shared_ptr<const AccessibleElement> focusedElement(long pid) const override {
        auto it = focused.find(pid);
        return it == focused.end() ? nullptr : it->second;
    }
    std::optional<Rect> focusedWindowFrame(long pid) const override {
        auto it = windowFrames.find(pid);
        if (it == windowFrames.end()) return std::nullopt;
        return it->second;
    }
};

class FakeWindowList : public WindowList {
  public:
    std::optional<std::vector<WindowInfo>> windows = std::vector<WindowInfo>{};
    std::optional<std::vector<WindowInfo>> onScreenWindows() const override { return windows; }
};

class FakeWorkspace : public Workspace {
  public:
    std::optional<RunningApplication> frontmost;
    std::map<long, std::string> appIDs;  // pid -> identifier of a running application

    std::optional<RunningApplication> frontmostApplication() const override { return frontmost; }
    std::optional<std::string> appIDForPID(long pid) const override {
        auto it = appIDs.find(pid);
        if (it == appIDs.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }
};

class FakeCaretClient : public CaretClient {
  public:
    CharacterRange marked{kNotFound, 0};
    CharacterRange selected{kNotFound, 0};
    bool answersAttributes = false;
    std::map<long, Rect> lineRects;               // index -> rectangle with attributes
    std::map<std::pair<long, long>, Rect> rects;  // (location, length) -> first rectangle
    std::optional<long> pid;
    mutable std::vector<long> attributeIndicesAsked;
    mutable std::vector<CharacterRange> rangesAsked;

    CharacterRange markedRange() const override { return marked; }
    CharacterRange selectedRange() const override { return selected; }
    bool respondsToAttributesForCharacterIndex() const override { return answersAttributes; }
    std::optional<Rect> attributesForCharacterIndex(long index) const override;
    Rect firstRectForCharacterRange(CharacterRange range) const override;
    std::optional<long> processIdentifier() const override { return pid; }
};

}  // namespace tavo::fe
