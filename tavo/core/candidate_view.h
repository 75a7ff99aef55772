#pragma once
// The candidate panel's content as a model: measurements, what goes where, in which colour, and
// which item a click hits. A view (a widget, a terminal) draws `drawing()` and forwards clicks to
// `hitTest()`; it never decides layout or colour itself.
//
// View coordinates have their origin at the bottom-left corner of the view, y up.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/candidate.h"
#include "platform/geometry.h"
#include "platform/text_measurer.h"

namespace tavo::fe {

enum class Appearance { light, dark };

// The appearance the "tavo.appearance" preference forces: "light" or "dark"; any other value
// (normally "system") forces none and the panel follows the system.
std::optional<Appearance> forcedAppearance(std::string_view preference);
Appearance effectiveAppearance(std::optional<Appearance> forced, bool systemIsDark);

struct Rgba {
    double red = 0, green = 0, blue = 0, alpha = 1;  // sRGB, 0…1
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class ColorRole {
    background,
    separator,
    numberLabel,
    text,
    selectedBackground,
    selectedText,  // also the selected number label
    correction,
    sentence,
    guess,
};

Rgba colorFor(ColorRole role, Appearance appearance);
// A correction, sentence or guess keeps its own colour when selected; only a plain candidate
// turns to the selected text colour (its background is highlighted either way).
ColorRole textColorRole(const Candidate& c, bool selected);

// One item of the row or one cell of the grid.
struct CandidateItemLayout {
    int index = 0;  // page-relative
    Rect rect;      // the item; texts are centred vertically in it
    bool selected = false;
    std::string label;  // the number to draw, or empty (grid rows without the selection)
    double labelX = 0;  // left edge of the label, already right-aligned in its slot
    ColorRole labelRole = ColorRole::numberLabel;
    std::string text;
    double textX = 0;
    ColorRole textRole = ColorRole::text;
};

struct SeparatorLine {
    Point from;
    Point to;
};

struct CandidateDrawing {
    Rect background;  // filled with ColorRole::background, rounded by kCornerRadius
    // Highlights (ColorRole::selectedBackground, rounded by kHighlightRadius) are the selected
    // items' rectangles inset by kHighlightInset.
    std::vector<CandidateItemLayout> items;
    std::vector<SeparatorLine> separators;  // ColorRole::separator, kSeparatorWidth wide
};

class CandidateView {
  public:
    static constexpr int kMaxRows = 5;
    static constexpr int kMaxRowItems = 9;
    static constexpr double kFontSize = 16;
    static constexpr double kLabelFontSize = 14;
    static constexpr double kItemHeight = 28;
    static constexpr double kHorizontalPadding = 8;
    static constexpr double kItemSpacing = 2;
    static constexpr double kTopPadding = 6;
    static constexpr double kRowSpacing = 2;
    static constexpr double kLabelGap = 4;        // between the label slot and the text
    static constexpr double kTrailingSpace = 16;  // after the text inside an item
    static constexpr double kRowHeight = 40;
    static constexpr double kGridVerticalPadding = 12;
    static constexpr double kCornerRadius = 6;
    static constexpr double kHighlightRadius = 4;
    static constexpr double kHighlightInset = 1;
    static constexpr double kSeparatorWidth = 0.5;

    // Measures once; the view is rebuilt for every show. `columns` below 1 counts as 1.
    CandidateView(std::vector<Candidate> candidates, int selectedIndex, bool expanded, int columns,
                  const TextMeasurer& measurer);

    const std::vector<Candidate>& candidates() const { return candidates_; }
    int selectedIndex() const { return selectedIndex_; }
    bool expanded() const { return expanded_; }
    int columns() const { return columns_; }
    const std::vector<double>& itemWidths() const { return itemWidths_; }  // row layout only
    double cellWidth() const { return cellWidth_; }                        // grid layout only
    double labelSlotWidth() const { return w9_; }
    int rows() const;  // grid rows drawn; 0 for an empty page
    Size intrinsicContentSize() const;

    // Everything to draw in a view of `bounds` size (the panel is wider than the content).
    CandidateDrawing drawing(Size bounds) const;
    // The page-relative index under `p`, if any.
    std::optional<int> hitTest(Point p) const;

  private:
    double itemWidth(const Candidate& c) const;
    CandidateItemLayout item(int index, Rect rect, bool withLabel, int labelNumber) const;

    std::vector<Candidate> candidates_;
    int selectedIndex_;
    bool expanded_;
    int columns_;
    const TextMeasurer& measurer_;
    double w9_;
    std::vector<double> itemWidths_;
    double cellWidth_ = 0;
};

}  // namespace tavo::fe
