#pragma once
// Turns the bytes a terminal sends into the controller's key events and the few commands the
// terminal host handles itself. Sequences it does not know are swallowed whole, never typed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_event.h"

namespace tavo::fe::terminal {

// What the editor line does with a key the controller passed.
enum class EditKey {
    text,
    enter,
    backspace,
    forwardDelete,
    left,
    right,
    up,
    down,
    home,
    end,
    tab,
    escape,
    none
};

// Keys the terminal host answers without the controller.
enum class HostCommand { none, endSession, shiftTap, redraw };

struct DecodedKey {
    KeyEvent event;
    EditKey edit = EditKey::none;
    HostCommand command = HostCommand::none;
};

// The byte that stands in for a Shift tap, which terminals cannot report: Ctrl-Space (NUL).
inline constexpr char kShiftTapByte = '\0';

class KeyDecoder {
  public:
    // Longest escape sequence kept while waiting for its end; a longer one is dropped whole, up to
    // its final byte however long it is.
    static constexpr std::size_t kMaxSequence = 64;

    // Decodes `bytes` appended to what an earlier call left pending (a sequence or a UTF-8
    // character cut between two reads).
    std::vector<DecodedKey> feed(std::string_view bytes);
    // True when the input ended inside a key: a lone Escape (which may still start a sequence),
    // a sequence or a character cut between two reads. The host waits briefly for more and then
    // calls flush().
    bool hasPending() const { return !pending_.empty(); }
    // Ends whatever is pending: a lone Escape becomes the Escape key, anything else is dropped.
    std::vector<DecodedKey> flush();
    // Invalid bytes and unknown or overlong sequences dropped so far.
    std::size_t dropped() const { return dropped_; }

  private:
    // Decodes one key from the start of `in`; returns the bytes used, 0 when `in` is an
    // incomplete prefix.
    std::size_t decodeOne(std::string_view in, std::vector<DecodedKey>& out);
    std::size_t decodeEscape(std::string_view in, std::vector<DecodedKey>& out);

    std::string pending_;
    // Inside a control sequence too long to keep, until its final byte.
    bool skippingSequence_ = false;
    std::size_t dropped_ = 0;
};

// The event a US keyboard gives for the printable ASCII character `c` (digits by their key
// codes; the shifted digits !@#$%^&*( as Shift with the digit's key, as their keys are).
KeyEvent keyEventForAscii(char c);

}  // namespace tavo::fe::terminal
