/*
 * Computes the candidate panel's layout and colours from a page's candidates and a text measurer.
 * The constructor measures once. In a row, each of up to kMaxRowItems items gets its own width; in
 * the grid, every cell takes the width of the widest item. intrinsicContentSize(), drawing() and
 * hitTest() all reuse these widths, so they agree on where each item lies. The grid puts row 0 at
 * the top, while y counts up from the bottom of the view.
 */
#include "core/candidate_view.h"

#include <algorithm>
#include <cmath>

namespace tavo::fe {

// Exact, case-sensitive match; "Light" or an empty string forces nothing.
std::optional<Appearance> forcedAppearance(std::string_view preference) {
    if (preference == "light") return Appearance::light;
    if (preference == "dark") return Appearance::dark;
    return std::nullopt;
}

Appearance effectiveAppearance(std::optional<Appearance> forced, bool systemIsDark) {
    if (forced) return *forced;
    return systemIsDark ? Appearance::dark : Appearance::light;
}

Rgba colorFor(ColorRole role, Appearance appearance) {
    bool dark = appearance == Appearance::dark;
    switch (role) {
        case ColorRole::background:
            return dark ? Rgba{0.17, 0.17, 0.18, 0.96} : Rgba{1, 1, 1, 0.96};
        case ColorRole::separator:
            return dark ? Rgba{0.33, 0.33, 0.36, 0.6} : Rgba{0.91, 0.91, 0.92, 0.8};
        case ColorRole::numberLabel:
            return dark ? Rgba{0.62, 0.62, 0.66, 1} : Rgba{0.56, 0.56, 0.58, 1};
        case ColorRole::text:
            return dark ? Rgba{1, 1, 1, 1} : Rgba{0.2, 0.2, 0.2, 1};
        case ColorRole::selectedBackground:
            return dark ? Rgba{0.2, 0.4, 0.7, 0.6} : Rgba{0.93, 0.96, 1.0, 1};
        case ColorRole::selectedText:
            return dark ? Rgba{1, 1, 1, 1} : Rgba{0.1, 0.3, 0.65, 1};
        case ColorRole::correction:
            return dark ? Rgba{1.0, 0.62, 0.24, 1} : Rgba{0.9, 0.49, 0.0, 1};
        case ColorRole::sentence:
            return dark ? Rgba{0.24, 0.83, 0.37, 1} : Rgba{0.1, 0.62, 0.18, 1};
        case ColorRole::guess:
            return dark ? Rgba{0.65, 0.56, 0.98, 1} : Rgba{0.45, 0.32, 0.85, 1};
    }
    // Reached only for a value outside the enumerators; it gives transparent black.
    return {};
}

ColorRole textColorRole(const Candidate& c, bool selected) {
    // Checked in this order, so a candidate flagged as both a correction and a sentence takes the
    // correction colour.
    if (c.isCorrection) return ColorRole::correction;
    if (c.isSentence) return ColorRole::sentence;
    if (c.isGuess) return ColorRole::guess;
    return selected ? ColorRole::selectedText : ColorRole::text;
}

CandidateView::CandidateView(std::vector<Candidate> candidates, int selectedIndex, bool expanded,
                             int columns, const TextMeasurer& measurer)
    : candidates_(std::move(candidates)),
      selectedIndex_(selectedIndex),
      expanded_(expanded),
      columns_(std::max(1, columns)),
      measurer_(measurer),
      w9_(measurer.width("9", kLabelFontSize)) {
    if (expanded_) {
        for (const auto& c : candidates_) cellWidth_ = std::max(cellWidth_, itemWidth(c));
    } else {
        // Candidates past kMaxRowItems get no width, so they are neither drawn nor hit.
        std::size_t n = std::min<std::size_t>(candidates_.size(), kMaxRowItems);
        for (std::size_t i = 0; i < n; ++i) itemWidths_.push_back(itemWidth(candidates_[i]));
    }
}

double CandidateView::itemWidth(const Candidate& c) const {
    // Example: with a label slot of 8 and a text 32 wide, the item is 8 + 4 + 32 + 16 = 60 wide.
    return w9_ + kLabelGap + measurer_.width(c.text, kFontSize) + kTrailingSpace;
}

int CandidateView::rows() const {
    int size = int(candidates_.size());
    // Rounds up and caps at kMaxRows: 23 candidates in 5 columns give 5 rows, and 30 give 6,
    // capped to 5.
    return std::min((size + columns_ - 1) / columns_, kMaxRows);
}

Size CandidateView::intrinsicContentSize() const {
    if (!expanded_) {
        double width = 0;
        for (double w : itemWidths_) width += w;
        // Spacing counts only the gaps between items, one fewer than the items.
        if (!itemWidths_.empty()) width += kItemSpacing * double(itemWidths_.size() - 1);
        return {width, kRowHeight};
    }
    int r = rows();
    // Example: 3 rows give 3*28 + 2*2 + 12 = 100 in height.
    return {columns_ * cellWidth_ + (columns_ - 1) * kItemSpacing,
            r * kItemHeight + std::max(r - 1, 0) * kRowSpacing + kGridVerticalPadding};
}

CandidateItemLayout CandidateView::item(int index, Rect rect, bool withLabel,
                                        int labelNumber) const {
    CandidateItemLayout it;
    it.index = index;
    it.rect = rect;
    it.selected = index == selectedIndex_;
    if (withLabel) {
        it.label = std::to_string(labelNumber);
        // Right-aligns the label in its slot: a label narrower than "9" moves right by the
        // difference.
        it.labelX = rect.x + kHorizontalPadding + (w9_ - measurer_.width(it.label, kLabelFontSize));
        it.labelRole = it.selected ? ColorRole::selectedText : ColorRole::numberLabel;
    }
    it.text = candidates_[index].text;
    it.textX = rect.x + kHorizontalPadding + w9_ + kLabelGap;
    it.textRole = textColorRole(candidates_[index], it.selected);
    return it;
}

CandidateDrawing CandidateView::drawing(Size bounds) const {
    CandidateDrawing d;
    d.background = {0, 0, bounds.width, bounds.height};
    if (!expanded_) {
        double x = 0;
        int n = int(itemWidths_.size());
        for (int i = 0; i < n; ++i) {
            double w = itemWidths_[i];
            d.items.push_back(item(i, {x, kTopPadding, w, kItemHeight}, true, i + 1));
            // A separator goes 1 to the right of each item's right edge, from y 10 to y 30, and
            // only between items.
            if (i < n - 1) d.separators.push_back({{x + w + 1, 10}, {x + w + 1, 30}});
            x += w + kItemSpacing;
        }
        return d;
    }
    int size = int(candidates_.size());
    int selectedRow = selectedIndex_ / columns_;
    for (int r = 0; r < rows(); ++r) {
        for (int c = 0; c < columns_; ++c) {
            int k = r * columns_ + c;
            if (k >= size) break;
            // Row r's top lies kTopPadding + r*(28 + 2) below the top of the bounds. With a height
            // of 100, row 0's cell starts at y = 100 - 6 - 28 = 66.
            Rect cell{c * (cellWidth_ + kItemSpacing),
                      bounds.height - (r * (kItemHeight + kRowSpacing) + kTopPadding) - kItemHeight,
                      cellWidth_, kItemHeight};
            // Only the selection's row is numbered: the digit keys pick a column of that row.
            d.items.push_back(item(k, cell, r == selectedRow, c + 1));
        }
    }
    return d;
}

std::optional<int> CandidateView::hitTest(Point p) const {
    if (!expanded_) {
        double s = 0;
        for (int i = 0; i < int(itemWidths_.size()); ++i) {
            double w = itemWidths_[i];
            // Edges are inclusive and points in the gaps hit nothing. A point exactly on a shared
            // edge goes to the earlier item.
            if (s <= p.x && p.x <= s + w) return i;
            s += w + kItemSpacing;
        }
        return std::nullopt;
    }
    int size = int(candidates_.size());
    if (cellWidth_ <= 0 || size == 0) return std::nullopt;
    // The trailing spacing after a cell counts as part of that cell's column.
    double c = std::floor(p.x / (cellWidth_ + kItemSpacing));
    if (c < 0 || c >= columns_ || p.y < kTopPadding) return std::nullopt;
    // b counts rows upward from kTopPadding above the bottom of the view.
    double b = std::floor((p.y - kTopPadding) / (kItemHeight + kRowSpacing));
    int r = rows();
    if (b >= r) return std::nullopt;
    // Row 0 is drawn at the top, so b is flipped: with 3 rows, b = 0 is row 2.
    int k = (r - 1 - int(b)) * columns_ + int(c);
    // The empty cells at the end of a short last row hit nothing.
    if (k >= size) return std::nullopt;
    return k;
}

}  // namespace tavo::fe
