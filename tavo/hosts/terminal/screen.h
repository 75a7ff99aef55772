#pragma once
// What the terminal host draws: the editor line with the composition underlined at the caret and
// the mode mark in front, and the candidate panel as text rows under it. Pure functions from state
// to rows of text with SGR attributes, so that every width is testable.
#include <string>
#include <string_view>
#include <vector>

#include "core/candidate.h"

namespace tavo::fe::terminal {

// Columns a character takes: 2 for East Asian wide and full-width ones, 0 for combining marks
// and controls, 1 otherwise.
int columnsOf(char32_t c);
// Columns of a UTF-8 text; invalid bytes count as one column each.
int columnsOf(std::string_view text);

struct LineState {
    bool english = false;
    std::string before;  // committed text before the caret
    std::string marked;  // the composition, drawn underlined; the caret follows it
    std::string after;   // committed text after the caret
};

struct PanelState {
    bool visible = false;
    std::vector<Candidate> page;
    int selectedIndex = 0;
    bool expanded = false;
    int columns = 9;
    bool hasPreviousPage = false;
    bool hasNextPage = false;
};

struct Frame {
    std::vector<std::string> rows;  // each at most `width` − 1 columns wide, never wrapping
    int caretColumn = 0;            // on row 0
};

// The marks that stand beside a candidate's colour, for terminals without colour.
inline constexpr std::string_view kSentenceMark = "*";
inline constexpr std::string_view kCorrectionMark = "~";
inline constexpr std::string_view kGuessMark = "+";

// `width` is the terminal's width in columns (at least 2 is assumed; less draws nothing useful
// but stays within the line). The line scrolls sideways to keep the caret in view.
Frame renderFrame(const LineState& line, const PanelState& panel, int width);

// The same rows without SGR attributes, as a reader sees them (for tests).
std::string stripAttributes(std::string_view row);

}  // namespace tavo::fe::terminal
