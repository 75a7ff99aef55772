#include "hosts/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/utf8.h"

namespace tavo::fe::terminal {

namespace {

using namespace ModifierMask;

DecodedKey named(std::uint16_t code, EditKey edit, std::uint32_t modifiers = 0,
                 std::string chars = "") {
    DecodedKey key;
    key.event = {KeyEventKind::keyDown, code, modifiers, chars, chars};
    key.edit = edit;
    return key;
}

DecodedKey hostCommand(HostCommand c) {
    DecodedKey key;
    key.event.kind = KeyEventKind::other;
    key.command = c;
    return key;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Control, 8 Meta).
std::uint32_t modifiersFromParameter(int p) {
    if (p < 2) return 0;
    int bits = p - 1;
    std::uint32_t m = 0;
    if (bits & 1) m |= shift;
    if (bits & 2) m |= option;
    if (bits & 4) m |= control;
    if (bits & 8) m |= command;
    return m;
}

// Length of the UTF-8 sequence led by `b`; 0 for a byte that cannot lead one.
std::size_t utf8Length(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

}  // namespace

KeyEvent keyEventForAscii(char c) {
    static constexpr std::array<char, 9> kShiftedDigits{'!', '@', '#', '$', '%',
                                                        '^', '&', '*', '('};
    std::string chars(1, c);
    if (c >= '0' && c <= '9') {
        return {KeyEventKind::keyDown, keyCodeForDigit(c - '0'), 0, chars, chars};
    }
    for (std::size_t i = 0; i < kShiftedDigits.size(); ++i) {
        if (kShiftedDigits[i] == c) {
            return {KeyEventKind::keyDown, keyCodeForDigit(static_cast<int>(i) + 1), shift, chars,
                    chars};
        }
    }
    if (c == ')') return {KeyEventKind::keyDown, KeyCode::digit0, shift, chars, chars};
    if (c == ' ') return {KeyEventKind::keyDown, KeyCode::space, 0, chars, chars};
    std::uint32_t m = (c >= 'A' && c <= 'Z') ? shift : 0;
    return {KeyEventKind::keyDown, KeyCode::unmapped, m, chars, chars};
}

std::vector<DecodedKey> KeyDecoder::feed(std::string_view bytes) {
    std::vector<DecodedKey> out;
    while (!bytes.empty()) {
        if (skippingSequence_) {
            // The rest of an overlong control sequence: parameters and intermediates up to the
            // final byte; a byte that cannot be in one ends it without being eaten.
            auto b = static_cast<unsigned char>(bytes.front());
            if (b < 0x20 || b > 0x7E) {
                skippingSequence_ = false;
                continue;
            }
            bytes.remove_prefix(1);
            if (b >= 0x40) skippingSequence_ = false;
            continue;
        }
        // Taken a piece at a time, so that an overlong sequence is noticed before its rest is
        // read as keys.
        std::size_t take = std::min(bytes.size(), kMaxSequence + 1 - pending_.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        std::size_t pos = 0;
        while (pos < pending_.size()) {
            std::size_t used = decodeOne(std::string_view(pending_).substr(pos), out);
            if (used == 0) break;
            pos += used;
        }
        pending_.erase(0, pos);
        if (pending_.size() > kMaxSequence) {
            ++dropped_;
            skippingSequence_ = pending_.compare(0, 2, "\x1b[") == 0;
            pending_.clear();
        }
    }
    return out;
}

std::vector<DecodedKey> KeyDecoder::flush() {
    std::vector<DecodedKey> out;
    if (pending_ == "\x1b") {
        out.push_back(named(KeyCode::escape, EditKey::escape, 0, "\x1b"));
    } else if (!pending_.empty()) {
        ++dropped_;
    }
    pending_.clear();
    return out;
}

std::size_t KeyDecoder::decodeOne(std::string_view in, std::vector<DecodedKey>& out) {
    auto b = static_cast<unsigned char>(in[0]);
    switch (b) {
        case 0x1b:
            return decodeEscape(in, out);
        case '\r':
        case '\n':
            out.push_back(named(KeyCode::returnKey, EditKey::enter, 0, "\r"));
            return 1;
        case '\t':
            out.push_back(named(KeyCode::tab, EditKey::tab, 0, "\t"));
            return 1;
        case 0x7f:
        case 0x08:
            out.push_back(named(KeyCode::deleteKey, EditKey::backspace, 0, "\x7f"));
            return 1;
        case 0x04:  // Ctrl-D
        case 0x03:  // Ctrl-C: raw mode turns off its signal; it ends the session, keeping the text
            out.push_back(hostCommand(HostCommand::endSession));
            return 1;
        case 0x0c:  // Ctrl-L
            out.push_back(hostCommand(HostCommand::redraw));
            return 1;
        case static_cast<unsigned char>(kShiftTapByte):
            out.push_back(hostCommand(HostCommand::shiftTap));
            return 1;
        default:
            break;
    }
    if (b < 0x20) {
        // Other control keys are shortcuts: the controller lets them through and the line
        // ignores them.
        std::string letter(1, static_cast<char>(b + 0x60));
        out.push_back({{KeyEventKind::keyDown, KeyCode::unmapped, control,
                        std::string(1, static_cast<char>(b)), letter},
                       EditKey::none});
        return 1;
    }
    if (b < 0x80) {
        out.push_back({keyEventForAscii(static_cast<char>(b)), EditKey::text});
        return 1;
    }
    std::size_t len = utf8Length(b);
    if (len == 0) {
        ++dropped_;
        return 1;
    }
    // A continuation byte that is not one ends the character early: drop the lead alone, so the
    // byte after it is read afresh.
    for (std::size_t i = 1; i < len && i < in.size(); ++i) {
        if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) {
            ++dropped_;
            return 1;
        }
    }
    if (in.size() < len) return 0;
    std::string ch(in.substr(0, len));
    if (wellFormedUtf8Length(ch) != len) {
        ++dropped_;
        return 1;
    }
    out.push_back({{KeyEventKind::keyDown, KeyCode::unmapped, 0, ch, ch}, EditKey::text});
    return len;
}

std::size_t KeyDecoder::decodeEscape(std::string_view in, std::vector<DecodedKey>& out) {
    if (in.size() < 2) return 0;
    const char kind = in[1];
    if (kind == '[' || kind == 'O') {
        // CSI: parameters 0x30–0x3F, intermediates 0x20–0x2F, one final byte 0x40–0x7E.
        // SS3 ("ESC O") has a final byte only.
        std::size_t i = 2;
        if (kind == '[') {
            while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x3F) ++i;
        }
        if (i >= in.size()) return 0;
        const char final = in[i];
        if (final < 0x40 || final > 0x7E) {
            // Not a sequence after all: drop the introducer and read on.
            ++dropped_;
            return 2;
        }
        std::string_view params = in.substr(2, i - 2);
        std::size_t used = i + 1;
        // "1;5" → first 1, modifier 5. A private marker (<, =, >, ?) makes it a report we ignore.
        if (!params.empty() && params[0] >= '<' && params[0] <= '?') {
            ++dropped_;
            return used;
        }
        int first = 0;
        int second = 0;
        int* target = &first;
        bool plain = true;
        for (char c : params) {
            if (c >= '0' && c <= '9') {
                if (*target < 10000) *target = *target * 10 + (c - '0');
            } else if (c == ';' && target == &first) {
                target = &second;
            } else {
                plain = false;
            }
        }
        if (!plain) {
            ++dropped_;
            return used;
        }
        std::uint32_t m = modifiersFromParameter(second);
        switch (final) {
            case 'A':
                out.push_back(named(KeyCode::upArrow, EditKey::up, m));
                return used;
            case 'B':
                out.push_back(named(KeyCode::downArrow, EditKey::down, m));
                return used;
            case 'C':
                out.push_back(named(KeyCode::rightArrow, EditKey::right, m));
                return used;
            case 'D':
                out.push_back(named(KeyCode::leftArrow, EditKey::left, m));
                return used;
            case 'H':
                out.push_back(named(KeyCode::unmapped, EditKey::home, m));
                return used;
            case 'F':
                out.push_back(named(KeyCode::unmapped, EditKey::end, m));
                return used;
            case 'Z':
                out.push_back(named(KeyCode::tab, EditKey::tab, shift, "\t"));
                return used;
            case '~':
                switch (first) {
                    case 1:
                    case 7:
                        out.push_back(named(KeyCode::unmapped, EditKey::home, m));
                        return used;
                    case 4:
                    case 8:
                        out.push_back(named(KeyCode::unmapped, EditKey::end, m));
                        return used;
                    case 3:
                        out.push_back(
                            named(KeyCode::forwardDelete, EditKey::forwardDelete, m, "\x7f"));
                        return used;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
        ++dropped_;
        return used;
    }
    if (kind == 0x1b) {
        // Escape pressed twice: the first is a key of its own.
        out.push_back(named(KeyCode::escape, EditKey::escape, 0, "\x1b"));
        return 1;
    }
    // ESC followed by a character is Alt with that key: a shortcut the controller lets through.
    auto b = static_cast<unsigned char>(kind);
    if (b >= 0x20 && b < 0x7f) {
        std::string ch(1, kind);
        out.push_back({{KeyEventKind::keyDown, KeyCode::unmapped, option, ch, ch}, EditKey::none});
        return 2;
    }
    out.push_back(named(KeyCode::escape, EditKey::escape, 0, "\x1b"));
    return 1;
}

}  // namespace tavo::fe::terminal
