#include "hosts/ibus/ibus_client.h"

#include <algorithm>

#include "hosts/ibus/ibus_key_translation.h"

namespace tavo::fe::ibus {

namespace {

IBusText* textOf(std::string_view text) {
    return ibus_text_new_from_string(std::string(text).c_str());
}

}  // namespace

void IBusTextClient::setMarkedText(std::string_view text, CharacterRange, CharacterRange) {
    if (engine_ == nullptr) return;
    if (text.empty()) {
        markedLength_ = 0;
        ibus_engine_hide_preedit_text(engine_);
        return;
    }
    // The letters as typed stand for the text shown (see the class).
    IBusText* preedit = textOf(typed_());
    const guint length = ibus_text_get_length(preedit);
    markedLength_ = static_cast<long>(length);
    ibus_text_append_attribute(preedit, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0,
                               length);
    // The caret after the letters, where the controller puts it in the text it shows.
    ibus_engine_update_preedit_text_with_mode(engine_, preedit, length, TRUE,
                                              IBUS_ENGINE_PREEDIT_COMMIT);
}

void IBusTextClient::insertText(std::string_view text, CharacterRange) {
    if (engine_ == nullptr) return;
    // The composition ends before the text lands, so the client never shows both.
    if (markedLength_ > 0) {
        markedLength_ = 0;
        ibus_engine_update_preedit_text(engine_, ibus_text_new_from_static_string(""), 0, FALSE);
    }
    ibus_engine_commit_text(engine_, textOf(text));
}

CharacterRange IBusTextClient::markedRange() const {
    if (markedLength_ == 0) return {kNotFound, 0};
    return {0, markedLength_};
}

CharacterRange IBusTextClient::selectedRange() const {
    return {markedLength_, 0};
}

Rect IBusTextClient::firstRectForCharacterRange(CharacterRange) const {
    return caret_;
}

std::optional<std::string> IBusTextClient::applicationID() const {
    return applicationOfClient(clientName_);
}

void LookupTablePanel::withdraw() {
    ibus_engine_hide_lookup_table(engine_);
}

void LookupTablePanel::send(const CandidatePage& page) {
    const std::vector<Candidate>& shown = page.candidates();
    // The page shown is the selection's row, labelled with the digits that pick in it.
    const int rowSize = lookupRowSize(page.columns());
    IBusLookupTable* table = ibus_lookup_table_new(static_cast<guint>(rowSize), 0, TRUE, FALSE);
    // The table holds our page only, the rest of the list being unconverted; a blank row before
    // it and a blank candidate after it stand for the pages around it, so the desktop's panel
    // offers its page buttons, which come back to us as page-up and page-down. The blanks are
    // never on the table page shown.
    const int before = page.hasPreviousPage() ? rowSize : 0;
    for (int i = 0; i < before; ++i) ibus_lookup_table_append_candidate(table, textOf(""));
    for (const Candidate& c : shown) ibus_lookup_table_append_candidate(table, textOf(c.text));
    if (page.hasNextPage()) ibus_lookup_table_append_candidate(table, textOf(""));
    for (int i = 0; i < rowSize; ++i) {
        ibus_lookup_table_set_label(table, static_cast<guint>(i), textOf(std::to_string(i + 1)));
    }
    ibus_lookup_table_set_orientation(
        table, page.isExpanded() ? IBUS_ORIENTATION_VERTICAL : IBUS_ORIENTATION_HORIZONTAL);
    const int cursor = std::clamp(page.selectedIndex(), 0, static_cast<int>(shown.size()) - 1);
    ibus_lookup_table_set_cursor_pos(table, static_cast<guint>(before + cursor));
    ibus_engine_update_lookup_table(engine_, table, TRUE);
}

}  // namespace tavo::fe::ibus
