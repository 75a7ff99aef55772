/*
 * Lays out what the terminal host draws: one edit row with the mode mark and the composition
 * underlined, then rows of candidates, each kept within the terminal width. Text is split by
 * glyphs into characters with column widths from columnsOf, and Row appends them up to its limit,
 * wrapping each piece in its own attribute codes so a cut row never leaves one on. renderFrame
 * scrolls the edit row sideways to keep the caret visible and appends what panelRows builds:
 * either one row of candidates or a grid of at most five rows. stripAttributes removes the CSI
 * sequences from a finished row.
 */
#include "hosts/terminal/screen.h"

#include <algorithm>

namespace tavo::fe::terminal {

namespace {

// Each attribute has its own off code, which ends that attribute alone; kDefaultColour ends
// whatever foreground colour colourOf set.
constexpr std::string_view kUnderlineOn = "\x1b[4m";
constexpr std::string_view kUnderlineOff = "\x1b[24m";
constexpr std::string_view kReverseOn = "\x1b[7m";
constexpr std::string_view kReverseOff = "\x1b[27m";
constexpr std::string_view kDefaultColour = "\x1b[39m";

struct Glyph {
    std::string bytes;
    int width;
};

// Splits UTF-8 into characters; a byte that does not start a valid character becomes "?", so
// nothing undecodable reaches the terminal.
std::vector<Glyph> glyphs(std::string_view text) {
    std::vector<Glyph> out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length. A continuation byte, 0xC0 or 0xC1 gives 0 and cannot
        // start a character; a sequence running past the end of the text fails too.
        std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        bool ok = len > 0 && i + len <= text.size();
        char32_t c = 0;
        if (ok) {
            // Keeps the lead byte's payload bits (0x1F for two bytes, 0x0F for three, 0x07 for
            // four), then each continuation byte adds six bits. E.g. E4 B8 AD gives 0x4, then
            // 0x138, then 0x4E2D.
            c = len == 1 ? b : (b & (0xFF >> (len + 1)));
            for (std::size_t k = 1; k < len && ok; ++k) {
                auto cb = static_cast<unsigned char>(text[i + k]);
                ok = (cb & 0xC0) == 0x80;
                c = (c << 6) | (cb & 0x3F);
            }
        }
        // A bad sequence costs only its lead byte, and the bytes after it are read afresh as
        // characters of their own.
        if (!ok) {
            out.push_back({"?", 1});
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            out.push_back({"?", 1});  // a control character would move the cursor
        } else {
            out.push_back({std::string(text.substr(i, len)), columnsOf(c)});
        }
        i += len;
    }
    return out;
}

// Builds one row, never wider than its limit.
class Row {
  public:
    explicit Row(int limit) : limit_(limit) {}
    // Appends as much of `text` as fits, inside the given attributes.
    void add(std::string_view text, std::string_view on = {}, std::string_view off = {}) {
        std::string piece;
        for (const Glyph& g : glyphs(text)) {
            // Stops at the first glyph that would pass the limit, so a wide character never
            // straddles the edge. The row then counts as full even if a narrower glyph would still
            // fit.
            if (used_ + g.width > limit_) {
                full_ = true;
                break;
            }
            piece += g.bytes;
            used_ += g.width;
        }
        // When nothing fits, no attribute codes are written, so an empty piece leaves no stray
        // escape sequences.
        if (piece.empty()) return;
        text_ += on;
        text_ += piece;
        text_ += off;
    }
    int used() const { return used_; }
    int room() const { return limit_ - used_; }
    bool full() const { return full_; }
    std::string take() { return std::move(text_); }

  private:
    int limit_;
    int used_ = 0;
    bool full_ = false;
    std::string text_;
};

// A candidate with several flags takes the first that matches: correction, then sentence, then
// guess. markOf keeps the same order, so the colour and the mark agree.
std::string_view colourOf(const Candidate& c) {
    if (c.isCorrection) return "\x1b[33m";
    if (c.isSentence) return "\x1b[32m";
    if (c.isGuess) return "\x1b[35m";
    return {};
}

std::string_view markOf(const Candidate& c) {
    if (c.isCorrection) return kCorrectionMark;
    if (c.isSentence) return kSentenceMark;
    if (c.isGuess) return kGuessMark;
    return {};
}

// The label counts two columns, the width of both the blank label and a one-digit number with its
// dot.
int itemWidth(const Candidate& c) {
    return 2 + columnsOf(c.text) + columnsOf(markOf(c));  // "1." + text + mark
}

// One candidate: its number (or blanks in grid rows without the selection), its text in its
// role's colour with its mark, the whole item reversed when selected. Every piece switches its
// attributes on and off itself, so a row cut short never leaves one on.
void addItem(Row& row, const Candidate& c, int number, bool selected, int padTo) {
    std::string label = number > 0 ? std::to_string(number) + "." : "  ";
    std::string on = selected ? std::string(kReverseOn) : std::string();
    std::string off = selected ? std::string(kReverseOff) : std::string();
    row.add(label, on, off);
    std::string_view colour = colourOf(c);
    std::string colourOff = colour.empty() ? std::string() : std::string(kDefaultColour);
    row.add(c.text + std::string(markOf(c)), on + std::string(colour), colourOff + off);
    // Grid items pad to the widest cell. With padTo 0, as in the single row, pad is negative and
    // nothing is added. The padding stays reversed, so a selected item is highlighted across its
    // whole cell.
    int pad = padTo - itemWidth(c);
    if (pad > 0) row.add(std::string(static_cast<std::size_t>(pad), ' '), on, off);
}

std::vector<std::string> panelRows(const PanelState& panel, int width) {
    std::vector<std::string> rows;
    if (!panel.visible || panel.page.empty()) return rows;
    // Every panel row uses one column less than the terminal width.
    const int limit = width - 1;
    const int n = static_cast<int>(panel.page.size());
    if (!panel.expanded) {
        // The items that fit, starting at the first unless the selection would fall outside.
        int arrows = (panel.hasPreviousPage ? 2 : 0) + (panel.hasNextPage ? 2 : 0);
        int first = 0;
        int total = 0;
        // Counts the width up to and including the selection, with one separator column per item.
        // E.g. with limit 29, items 8 wide and the selection at index 3, total 36 exceeds 29, so
        // the row starts at the selection.
        for (int i = 0; i <= panel.selectedIndex && i < n; ++i)
            total += itemWidth(panel.page[i]) + 1;
        if (total + arrows > limit) first = std::clamp(panel.selectedIndex, 0, n - 1);
        Row row(limit);
        if (panel.hasPreviousPage) row.add("< ");
        for (int i = first; i < n && !row.full(); ++i) {
            // The first item is drawn even when cut; later ones only whole.
            if (i > first) {
                // A later item needs room for its separator and its width, plus room for the arrow
                // when a next page exists.
                if (1 + itemWidth(panel.page[i]) + (panel.hasNextPage ? 2 : 0) > row.room()) break;
                row.add(" ");
            }
            addItem(row, panel.page[i], i + 1, i == panel.selectedIndex, 0);
        }
        if (panel.hasNextPage && row.room() >= 2) row.add(" >");
        rows.push_back(row.take());
        return rows;
    }
    const int columns = std::max(1, panel.columns);
    int cell = 0;
    for (const Candidate& c : panel.page) cell = std::max(cell, itemWidth(c));
    // The row count rounds up and is capped at five. E.g. 12 items in 4 columns give 3 rows;
    // selection index 5 is in row 1, whose items are numbered 1 to 4 while the other rows show
    // blanks.
    const int rowCount = std::min((n + columns - 1) / columns, 5);
    const int selectedRow = panel.selectedIndex / columns;
    for (int r = 0; r < rowCount; ++r) {
        Row row(limit);
        // Rows after the first start with two blanks, so their columns line up under the first
        // row's arrow.
        row.add(r == 0 && panel.hasPreviousPage ? "< " : "  ");
        for (int c = 0; c < columns; ++c) {
            int k = r * columns + c;
            if (k >= n || row.full()) break;
            if (c > 0) row.add(" ");
            addItem(row, panel.page[k], r == selectedRow ? c + 1 : 0, k == panel.selectedIndex,
                    cell);
        }
        if (r == rowCount - 1 && panel.hasNextPage) row.add(" >");
        rows.push_back(row.take());
    }
    return rows;
}

}  // namespace

int columnsOf(char32_t c) {
    // C0 and C1 control codes and DEL take no columns.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    // Combining marks and zero-width characters.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0xFE0F ||
        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F)) {
        return 0;
    }
    // Hangul, kana, CJK ideographs, fullwidth forms and some emoji blocks take two columns;
    // anything else takes one.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int columnsOf(std::string_view text) {
    int total = 0;
    for (const Glyph& g : glyphs(text)) total += g.width;
    return total;
}

Frame renderFrame(const LineState& line, const PanelState& panel, int width) {
    Frame frame;
    // The limit is at least one column, even for a width of 0 or 1.
    const int limit = std::max(1, width - 1);
    // The mode mark, shortened on narrow terminals and dropped when even that leaves no room.
    std::string mark = line.english ? "[EN] " : "[中] ";
    if (width < 20) mark = line.english ? "EN " : "中 ";
    // The full marks are five columns wide and the short ones three. The mark is dropped when it
    // would leave fewer than two columns for the line.
    if (columnsOf(mark) + 2 > limit) mark.clear();
    const int markWidth = columnsOf(mark);
    const int room = limit - markWidth;

    struct Cell {
        Glyph glyph;
        bool marked;
    };
    std::vector<Cell> cells;
    for (Glyph& g : glyphs(line.before)) cells.push_back({std::move(g), false});
    for (Glyph& g : glyphs(line.marked)) cells.push_back({std::move(g), true});
    const std::size_t caretCell = cells.size();
    for (Glyph& g : glyphs(line.after)) cells.push_back({std::move(g), false});

    // Scroll sideways so that the caret (after the composition) stays on screen, with room for
    // the caret's own cell.
    int caretColumn = 0;
    for (std::size_t i = 0; i < caretCell; ++i) caretColumn += cells[i].glyph.width;
    std::size_t start = 0;
    int startColumn = 0;
    // Drops cells from the left until the caret is at most room − 1 columns in. E.g. with room 10,
    // the caret 14 columns in and two-column characters, three cells go: startColumn becomes 6 and
    // the caret lands at column 8.
    while (start < caretCell && caretColumn - startColumn > room - 1) {
        startColumn += cells[start].glyph.width;
        ++start;
    }

    Row row(limit);
    // English is shown dim and Chinese bold; code 22 ends either.
    row.add(mark, line.english ? "\x1b[2m" : "\x1b[1m", "\x1b[22m");
    bool underlined = false;
    std::string pending;
    // Runs of cells with the same marked state are added as one piece, so underline codes appear
    // only where the composition starts and ends.
    auto flushPending = [&] {
        if (pending.empty()) return;
        if (underlined) {
            row.add(pending, kUnderlineOn, kUnderlineOff);
        } else {
            row.add(pending);
        }
        pending.clear();
    };
    for (std::size_t i = start; i < cells.size() && !row.full(); ++i) {
        if (cells[i].marked != underlined) {
            flushPending();
            underlined = cells[i].marked;
        }
        pending += cells[i].glyph.bytes;
    }
    flushPending();
    frame.rows.push_back(row.take());
    // The caret column is the mark width plus the caret's place in the scrolled text, capped at
    // the row limit.
    frame.caretColumn = std::min(markWidth + caretColumn - startColumn, limit);

    for (std::string& r : panelRows(panel, width)) frame.rows.push_back(std::move(r));
    return frame;
}

std::string stripAttributes(std::string_view row) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Removes a CSI sequence up to and including its final byte; an unfinished one removes the
        // rest of the row. Any other byte, a lone ESC included, is kept.
        if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < row.size() && !(row[j] >= 0x40 && row[j] <= 0x7E)) ++j;
            i = j;
            continue;
        }
        out += row[i];
    }
    return out;
}

}  // namespace tavo::fe::terminal
