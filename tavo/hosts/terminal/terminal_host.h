#pragma once
// The terminal host: tavo in a terminal, and tavo converting a pipe.
#include <cstdio>
#include <memory>

#include "core/shuangpin.h"

namespace tavo::fe {
class Session;
}

namespace tavo::fe::terminal {

// A small editor line on the controlling terminal (/dev/tty), driven by the input controller.
// Enter ends a line; Ctrl-D (or Ctrl-C) ends the session. The text written goes to `out` at the
// end, so the screen and the text can be separated (`tavo > note.txt`). The terminal's settings
// are restored on every way out: the end of the session, SIGTERM, SIGINT, SIGHUP and crashes; a
// stop (SIGTSTP) restores them too, and raw mode returns when the process continues.
// Returns the exit status: 0, 1 without a terminal, 128 + the signal that ended the session.
int runTerminal(Session& session, std::FILE* out);

// Reads lines from `inFd`; each line's letters are typed as a user would and committed by
// pressing Space until the composition is used up; everything else in the line (spaces, digits,
// punctuation, capitals, any other byte) ends the word and is copied unchanged. One output line
// per input line. With a shuangpin layout the letters are its keys. Returns 0, 1 when `out`
// cannot be written, or 128 + a terminating signal.
int runPipe(Session& session, int inFd, std::FILE* out,
            std::shared_ptr<const ShuangpinLayout> shuangpin = nullptr);

}  // namespace tavo::fe::terminal
