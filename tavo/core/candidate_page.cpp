/*
 * Keeps the lazily converted candidate list and a copy of the current page cut from it. Every page
 * change ends in cut(), which converts only up to one past the page's end, copies that slice into
 * page_, records its start and puts the selection on its first candidate. hasNextPage() therefore
 * relies only on how far the list has been converted. In one row, selection moves wrap around. In
 * the grid they move by rows and turn pages through nextPage() and previousPage().
 */
#include "core/candidate_page.h"

#include <algorithm>
#include <limits>

namespace tavo::fe {

CandidatePage::CandidatePage(std::vector<Candidate> all, int columns, bool expanded)
    : columns_(columns), expanded_(expanded) {
    replaceAll(std::move(all));
}

long CandidatePage::globalIndexOnPage(long index) const {
    // Computed in long. The result may lie past the page or past the list; at() returns null for
    // the latter.
    return static_cast<long>(pageNumber_) * pageSize() + index;
}

long CandidatePage::globalIndexForDigit(int digit) const {
    // In the grid the digit counts from the start of the selection's row. With 4 columns and
    // selection 6 the row starts at 4, so digit 2 gives on-page index 5.
    const int onPage = expanded_ ? (selected_ / columns_) * columns_ + digit - 1 : digit - 1;
    return globalIndexOnPage(onPage);
}

bool CandidatePage::hasNextPage() const {
    // Counts only the candidates converted so far. Because cut() converts one past the page's end,
    // a following candidate shows up in the count without converting the rest of the list.
    return CandidateNavigator::pageDownTarget(pageNumber_, static_cast<int>(list_.shown().size()),
                                              pageSize())
        .has_value();
}

const std::vector<Candidate>& CandidatePage::all() {
    // Converts the entire list, not just the pages turned to so far.
    list_.showUpTo(std::numeric_limits<std::size_t>::max());
    return list_.shown();
}

const Candidate* CandidatePage::at(long global) {
    if (global < 0) return nullptr;
    const auto index = static_cast<std::size_t>(global);
    // Converts up to and including `index`; the size check then catches an index past the end of
    // the list.
    list_.showUpTo(index + 1);
    return index < list_.shown().size() ? &list_.shown()[index] : nullptr;
}

void CandidatePage::replaceAll(std::vector<Candidate> all, ChineseConverter* converter,
                               ChineseVariant variant) {
    list_ = ShownList(std::move(all), converter, variant);
    pageNumber_ = 0;
    cut();
}

void CandidatePage::openGrid() {
    expanded_ = true;
    pageNumber_ = 0;
    cut();
}

void CandidatePage::clear() {
    list_ = ShownList();
    page_.clear();
    pageNumber_ = 0;
    start_ = 0;
    selected_ = 0;
    expanded_ = false;
}

bool CandidatePage::nextPage() {
    // The columns may have changed since the page was cut.
    list_.showUpTo(static_cast<std::size_t>(pageNumber_ + 1) * pageSize() + 1);
    if (!hasNextPage()) return false;
    ++pageNumber_;
    cut();
    return true;
}

bool CandidatePage::previousPage() {
    if (!hasPreviousPage()) return false;
    --pageNumber_;
    cut();
    return true;
}

void CandidatePage::select(int index) {
    const int n = static_cast<int>(page_.size());
    // An empty page keeps selection 0; clamping needs n - 1 >= 0.
    selected_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
}

void CandidatePage::cut() {
    const std::size_t size = static_cast<std::size_t>(pageSize());
    const std::size_t start = static_cast<std::size_t>(pageNumber_) * size;
    // The extra candidate converted here is what later tells hasNextPage() that another page
    // exists.
    list_.showUpTo(start + size + 1);
    const std::vector<Candidate>& shown = list_.shown();
    page_.clear();
    if (start < shown.size()) {
        const std::size_t end = std::min(start + size, shown.size());
        page_.assign(shown.begin() + static_cast<long>(start),
                     shown.begin() + static_cast<long>(end));
    }
    // Set even when the page lies past the list; page_ is then empty.
    start_ = static_cast<int>(start);
    selected_ = 0;
}

CandidatePage::Moved CandidatePage::move(CandidateDirection direction) {
    const int n = static_cast<int>(page_.size());
    if (n == 0) return Moved::nothing;
    if (expanded_) return moveInGrid(direction);
    // One row wraps around at both ends.
    const bool forward =
        direction == CandidateDirection::down || direction == CandidateDirection::right;
    // Wraps around the row: with n = 5, moving back from 0 gives (0 - 1 + 5) % 5 = 4.
    selected_ = forward ? (selected_ + 1) % n : (selected_ - 1 + n) % n;
    return Moved::selection;
}

CandidatePage::Moved CandidatePage::moveInGrid(CandidateDirection direction) {
    const int n = static_cast<int>(page_.size());
    const int p = columns_;
    switch (direction) {
        case CandidateDirection::down:
            if (selected_ + p < n) {
                selected_ += p;
            } else if (nextPage()) {
                return Moved::page;  // on the first candidate of the new page
            }
            break;
        case CandidateDirection::up:
            if (selected_ - p >= 0) {
                selected_ -= p;
            } else {
                const int column = selected_ % p;
                if (!previousPage()) break;
                // The same column in the last row of the page before.
                const int m = static_cast<int>(page_.size());
                // Example: 4 columns, previous page of 10 and column 3. The last row starts at
                // (9/4)*4 = 8, so the selection becomes min(9, 11) = 9, the last cell of that
                // short row.
                selected_ = m == 0 ? 0 : std::min(m - 1, column + ((m - 1) / p) * p);
                return Moved::page;
            }
            break;
        case CandidateDirection::left:
            // Left and right stop at the page's ends; they neither wrap nor turn pages.
            selected_ = std::max(0, selected_ - 1);
            break;
        case CandidateDirection::right:
            selected_ = std::min(n - 1, selected_ + 1);
            break;
    }
    return Moved::selection;
}

}  // namespace tavo::fe
