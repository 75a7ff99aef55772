#pragma once
// One composition's candidates as every panel sees them: the engine's list as shown (in the
// chosen Chinese variant), the page on show (where it starts and how many it holds), the
// selection on it, and whether the page is one row or the grid, with its columns. The controller
// moves it with keys; our window, the IBus lookup table and the terminal's rows each draw the page
// as it is. The list is converted a page at a time, as pages are turned to: a panel reads the
// page, never the whole list.
#include <vector>

#include "core/candidate.h"
#include "core/chinese_output.h"

namespace tavo::fe {

enum class CandidateDirection { up, down, left, right };

// Main thread only.
class CandidatePage {
  public:
    // Rows of the grid.
    static constexpr int kGridRows = 5;

    // What a selection move changed: nothing (an empty page), the selection on the page shown,
    // or the page itself (a new page to show, its selection already where the move put it).
    enum class Moved { nothing, selection, page };

    CandidatePage() = default;
    // A list shown as given from its first page, `columns` to a row, in the grid when `expanded`.
    CandidatePage(std::vector<Candidate> all, int columns, bool expanded = false);

    // The whole list as shown, converting what no page has shown yet: for looking past the page.
    const std::vector<Candidate>& all();
    // The shown candidate at `global`, converting up to it; null past the end of the list.
    const Candidate* at(long global);
    // The engine's candidate behind the shown one at `global`, which at() has found.
    const Candidate& engineCandidate(long global) const {
        return list_.engineCandidate(static_cast<std::size_t>(global));
    }
    // The engine's own list, whole and unconverted.
    const std::vector<Candidate>& engineList() const { return list_.engineList(); }
    // The candidates of the page, cut from the list as shown when the page was turned to.
    const std::vector<Candidate>& candidates() const { return page_; }
    // Zero-based.
    int page() const { return pageNumber_; }
    // Index in all() of the page's first candidate.
    int pageStart() const { return start_; }
    // Candidates to a page: one row, or every row of the grid.
    int pageSize() const { return expanded_ ? columns_ * kGridRows : columns_; }
    // Candidates to a row: the page-size preference.
    int columns() const { return columns_; }
    bool isExpanded() const { return expanded_; }
    // On the page.
    int selectedIndex() const { return selected_; }
    // Index in all() of the selection.
    long globalSelection() const { return globalIndexOnPage(selected_); }
    // Index in all() of the `index`-th candidate counted from the start of the page; it may lie
    // past the page (a digit 7 on a page of 5 is the second of the next page) or past the list.
    long globalIndexOnPage(long index) const;
    // What the digit key `digit` (1–9) picks: the `digit`-th of the row that holds the selection
    // in the grid (the row whose labels are drawn), the `digit`-th of the page otherwise.
    long globalIndexForDigit(int digit) const;
    bool hasPreviousPage() const { return pageNumber_ > 0; }
    // As of the last page turn (or selection move into another page).
    bool hasNextPage() const;

    // Takes effect at the next page turn; the page already cut stays as it is.
    void setColumns(int columns) { columns_ = columns; }
    // A new list for a changed composition, from its first page, shown in `variant` through
    // `converter` (as given when that is null). The layout (row or grid) stays.
    void replaceAll(std::vector<Candidate> all, ChineseConverter* converter = nullptr,
                    ChineseVariant variant = ChineseVariant::simplified);
    // Opens the grid at the first page.
    void openGrid();
    // Empty, first page, one row: the state between compositions.
    void clear();
    // The next or previous page, selection on its first candidate; false when there is none.
    bool nextPage();
    bool previousPage();
    // Moves the selection; in the grid it crosses into the next or previous page at an edge.
    Moved move(CandidateDirection direction);
    // Selects `index` on the page (clamped into it); for panels that move the selection
    // themselves and for tests.
    void select(int index);

  private:
    // Cuts the page `pageNumber_` out of the list, converting it and the first candidate after
    // it (whether there is a next page), selection on its first candidate.
    void cut();
    Moved moveInGrid(CandidateDirection direction);

    ShownList list_;
    std::vector<Candidate> page_;
    int pageNumber_ = 0;
    int start_ = 0;
    int columns_ = 9;
    bool expanded_ = false;
    int selected_ = 0;
};

}  // namespace tavo::fe
