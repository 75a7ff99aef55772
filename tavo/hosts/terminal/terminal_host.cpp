/*
 * Runs tavo as an editor line on the controlling terminal. The tty is put in raw mode and its
 * bytes are decoded into keys; each key goes first to the input controller, only keys it does not
 * handle edit the line, and every change queues one redraw of the line and the candidate panel.
 * LineClient and TextPanel are the controller's views of the shared EditorLine and of the panel
 * state that renderFrame draws. The terminal settings live in globals so that the stop, crash and
 * terminate handlers and atexit can restore them. Finished lines are kept and written to the
 * output only after the loop ends and the terminal is restored.
 */
#include "hosts/terminal/terminal_host.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "hosts/session.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/screen.h"

namespace tavo::fe::terminal {

namespace {

// ---- Restoring the terminal, also from signal handlers ----

// Written by the main thread before raw mode starts; read by the crash handler, which may only
// use async-signal-safe calls.
int gTtyFd = -1;
// The settings found at start, put back on every way out; gRawTermios is derived from them in
// run().
struct termios gSavedTermios;
struct termios gRawTermios;
// Set just before raw mode is entered and cleared by the first restore, so a second restore
// (atexit after a normal end, or the SIGABRT handler after the terminate handler) writes and sets
// nothing.
volatile std::sig_atomic_t gRaw = 0;
// Resets SGR attributes and shows the cursor again, which redraw hides while it draws.
constexpr char kRestoreSequence[] = "\x1b[0m\x1b[?25h";

// Uses only write and tcsetattr, which are async-signal-safe, so any handler may call it; the
// write's result is discarded.
void restoreTerminal() {
    if (!gRaw) return;
    gRaw = 0;
    ssize_t ignored = ::write(gTtyFd, kRestoreSequence, sizeof kRestoreSequence - 1);
    (void)ignored;
    ::tcsetattr(gTtyFd, TCSANOW, &gSavedTermios);
}

// Marks raw mode before setting it, so a signal that arrives between the two steps still restores.
void enterRawMode() {
    gRaw = 1;
    ::tcsetattr(gTtyFd, TCSANOW, &gRawTermios);
}

void stopHandler(int);

// SA_RESTART makes calls interrupted by the stop resume instead of failing with EINTR.
void installStopHandler() {
    struct sigaction action {};
    action.sa_handler = stopHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, nullptr);
}

// The shell gets its terminal back as it gave it, the process stops as the signal would have
// stopped it, and raw mode returns when it continues. The signal is raised again with its
// default action and let through at once, so this waits inside raise() until SIGCONT; where the
// kernel discards the stop (an orphaned process group) it returns at once.
void stopHandler(int) {
    // Saved here and put back at the end, since the calls below may change errno under the
    // interrupted code.
    int saved = errno;
    // Read before restoreTerminal clears it, so raw mode comes back only if it was on when the
    // stop came.
    const bool raw = gRaw;
    restoreTerminal();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // raise has returned after SIGCONT, or at once when the stop was discarded; the default action
    // set above is replaced by this handler again for the next stop.
    installStopHandler();
    if (raw) {
        enterRawMode();
        // The resize watch redraws the line over whatever the shell wrote meanwhile.
        ::raise(SIGWINCH);
    }
    errno = saved;
}

void crashHandler(int signo) {
    restoreTerminal();
    // The handler was installed with SA_RESETHAND: this ends the process as the signal would have.
    ::raise(signo);
}

void installCrashHandlers() {
    struct sigaction action {};
    action.sa_handler = crashHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND puts the default action back as the handler starts, and SA_NODEFER lets the
    // raise inside it be delivered at once.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(signo, &action, nullptr);
    // An uncaught exception restores too; the abort then reaches crashHandler, whose restore does
    // nothing because gRaw is already 0.
    std::set_terminate([] {
        restoreTerminal();
        std::abort();
    });
}

// Loops until every byte is out, resuming after partial writes and retrying after EINTR; any other
// error returns false.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// ---- The editor line ----

std::size_t lastCharacterStart(const std::string& text) {
    // Walks back over UTF-8 continuation bytes (10xxxxxx) to a lead byte: for "a你" (4 bytes) it
    // stops at 1. An empty text gives 0, so erasing from there removes nothing.
    std::size_t i = text.size();
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return i;
    }
    return 0;
}

// Byte length of the first UTF-8 character: 3 for "你b", 0 when empty, so forwardDelete and right
// do nothing at the end of the line.
std::size_t firstCharacterEnd(const std::string& text) {
    if (text.empty()) return 0;
    std::size_t i = 1;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Counts characters as bytes that are not continuation bytes; the controller's ranges are in these
// units, not in bytes.
long characterCount(std::string_view text) {
    long n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The caret lies between before and after with the composition drawn between them; marked is set
// through LineClient and is not part of text().
struct EditorLine {
    std::string before;
    std::string marked;
    std::string after;

    void insert(std::string_view text) { before += text; }
    void backspace() { before.erase(lastCharacterStart(before)); }
    void forwardDelete() { after.erase(0, firstCharacterEnd(after)); }
    // Moves one whole character from before to the front of after, so the caret never splits a
    // UTF-8 sequence.
    void left() {
        std::size_t cut = lastCharacterStart(before);
        after.insert(0, before.substr(cut));
        before.erase(cut);
    }
    void right() {
        std::size_t cut = firstCharacterEnd(after);
        before += after.substr(0, cut);
        after.erase(0, cut);
    }
    void home() {
        after.insert(0, before);
        before.clear();
    }
    void end() {
        before += after;
        after.clear();
    }
    std::string text() const { return before + after; }
};

class LineClient final : public TextClient {
  public:
    explicit LineClient(EditorLine& line) : line_(line) {}
    // Replaces the composition; the ranges are ignored because the caret is always drawn after the
    // marked text.
    void setMarkedText(std::string_view text, CharacterRange, CharacterRange) override {
        line_.marked = text;
    }
    // A commit ends the composition and puts the text before the caret.
    void insertText(std::string_view text, CharacterRange) override {
        line_.marked.clear();
        line_.insert(text);
    }
    // Character offsets: with before "你好" and marked "ni" this gives {2, 2} and selectedRange
    // gives {4, 0}; with no composition the location is kNotFound.
    CharacterRange markedRange() const override {
        if (line_.marked.empty()) return {kNotFound, 0};
        return {characterCount(line_.before), characterCount(line_.marked)};
    }
    CharacterRange selectedRange() const override {
        return {characterCount(line_.before) + characterCount(line_.marked), 0};
    }
    // A terminal knows no screen coordinates; its panel is drawn under the line regardless.
    Rect firstRectForCharacterRange(CharacterRange) const override { return {}; }

  private:
    EditorLine& line_;
};

// Copies each shown page into a PanelState that renderFrame draws; changed, once set, queues a
// redraw.
class TextPanel final : public CandidatePanel {
  public:
    std::function<void()> changed;

    void show(const CandidatePage& page, Rect, bool) override {
        state_.visible = true;
        state_.page = page.candidates();
        state_.selectedIndex = page.selectedIndex();
        state_.expanded = page.isExpanded();
        state_.columns = page.columns();
        state_.hasPreviousPage = page.hasPreviousPage();
        state_.hasNextPage = page.hasNextPage();
        if (changed) changed();
    }
    void hide() override {
        state_.visible = false;
        if (changed) changed();
    }
    bool isVisible() const override { return state_.visible; }
    // A selection change while hidden is dropped; the next show carries the whole state anyway.
    void selectionChanged(const CandidatePage& page) override {
        if (!state_.visible) return;
        state_.selectedIndex = page.selectedIndex();
        if (changed) changed();
    }
    const PanelState& state() const { return state_; }

  private:
    PanelState state_;
};

// ---- The host ----

class TerminalHost {
  public:
    TerminalHost(Session& session, int tty) : session_(session), tty_(tty) {}

    int run(std::FILE* out);

  private:
    // The user data of a GLib signal watch, so that one callback knows which signal ended the
    // session.
    struct SignalWatch {
        TerminalHost* host;
        int signo;
    };
    static gboolean onInput(gint fd, GIOCondition condition, gpointer data);
    static gboolean onSignal(gpointer data);
    static gboolean onResize(gpointer data);

    void dispatch(const DecodedKey& key);
    void editLine(const DecodedKey& key);
    void finishLine();
    void endSession(int signo);
    void scheduleRedraw();
    void redraw(bool withPanel = true);
    int width() const;

    Session& session_;
    int tty_;
    EditorLine line_;
    std::vector<std::string> lines_;
    // Holds a reference to line_; finishLine replaces line_ by assignment, so the reference stays
    // valid.
    std::shared_ptr<LineClient> client_ = std::make_shared<LineClient>(line_);
    TextPanel panel_;
    std::unique_ptr<TavoInputController> controller_;
    KeyDecoder decoder_;
    Timer escapeTimer_;
    GMainLoop* mainLoop_ = nullptr;
    bool redrawQueued_ = false;
    bool ended_ = false;
    int endSignal_ = 0;
};

// Columns as the terminal reports them, or 80 when the ioctl fails or reports 0.
int TerminalHost::width() const {
    struct winsize size {};
    if (::ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void TerminalHost::scheduleRedraw() {
    // At most one redraw is queued however many keys or panel changes arrive, and none once the
    // session has ended.
    if (redrawQueued_ || ended_) return;
    redrawQueued_ = true;
    // After the controller's own queued work (the deferred panel show), so one frame shows both.
    session_.loop.post([this] {
        redrawQueued_ = false;
        if (!ended_) redraw();
    });
}

// With withPanel false only the line is drawn, and the clear below wipes the panel rows under it.
void TerminalHost::redraw(bool withPanel) {
    LineState line{session_.preferences->englishMode(), line_.before, line_.marked, line_.after};
    PanelState panel = withPanel ? panel_.state() : PanelState{};
    Frame frame = renderFrame(line, panel, width());
    // Hidden cursor while drawing; start of the line row; clear it and everything below.
    std::string out = "\x1b[?25l\r\x1b[J";
    for (std::size_t i = 0; i < frame.rows.size(); ++i) {
        if (i > 0) out += "\r\n";
        out += frame.rows[i];
        out += "\x1b[0m";
    }
    // Back up to row 0 and across to the caret: for three rows and caretColumn 5 this appends
    // ESC[2A, CR and ESC[5C.
    if (frame.rows.size() > 1) out += "\x1b[" + std::to_string(frame.rows.size() - 1) + "A";
    out += "\r";
    if (frame.caretColumn > 0) out += "\x1b[" + std::to_string(frame.caretColumn) + "C";
    out += "\x1b[?25h";
    writeAll(tty_, out);
}

// Drawn without the panel so the finished line stays on screen alone; its text, now wholly in
// before, is kept for the output and a fresh line begins.
void TerminalHost::finishLine() {
    line_.end();
    redraw(false);
    writeAll(tty_, "\r\n");
    lines_.push_back(line_.text());
    line_ = EditorLine{};
}

void TerminalHost::editLine(const DecodedKey& key) {
    switch (key.edit) {
        case EditKey::text:
            // Text that carries a modifier in ModifierMask::others inserts nothing.
            if (!key.event.has(ModifierMask::others)) line_.insert(key.event.characters);
            break;
        case EditKey::enter:
            finishLine();
            break;
        case EditKey::backspace:
            line_.backspace();
            break;
        case EditKey::forwardDelete:
            line_.forwardDelete();
            break;
        case EditKey::left:
            line_.left();
            break;
        case EditKey::right:
            line_.right();
            break;
        case EditKey::home:
            line_.home();
            break;
        case EditKey::end:
            line_.end();
            break;
        // These keys do nothing on a single line.
        case EditKey::up:
        case EditKey::down:
        case EditKey::tab:
        case EditKey::escape:
        case EditKey::none:
            break;
    }
}

void TerminalHost::dispatch(const DecodedKey& key) {
    // Keys that arrive after the end, such as those the escape timer flushes late, are ignored.
    if (ended_) return;
    switch (key.command) {
        case HostCommand::endSession:
            endSession(0);
            return;
        // A lone Shift tap cannot be read from a terminal, so a flagsChanged press with Shift and
        // a release without it go to the controller in that order.
        case HostCommand::shiftTap: {
            KeyEvent press{KeyEventKind::flagsChanged, 56, ModifierMask::shift, "", ""};
            KeyEvent release{KeyEventKind::flagsChanged, 56, 0, "", ""};
            controller_->handle(press, client_);
            controller_->handle(release, client_);
            return;
        }
        // Nothing to do: onInput queues a redraw after every read.
        case HostCommand::redraw:
            return;
        case HostCommand::none:
            break;
    }
    // Only presses reach the controller; a key it does not handle edits the line.
    if (key.event.kind != KeyEventKind::keyDown) return;
    if (!controller_->handle(key.event, client_)) editLine(key);
}

void TerminalHost::endSession(int signo) {
    if (ended_) return;
    ended_ = true;
    endSignal_ = signo;
    // Only stops the loop; run() does the cleanup and the output after it returns. A signal number
    // of 0 means an ordinary end.
    g_main_loop_quit(mainLoop_);
}

gboolean TerminalHost::onInput(gint fd, GIOCondition condition, gpointer data) {
    auto* host = static_cast<TerminalHost*>(data);
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted or empty non-blocking read is not an end; the watch waits for the next
    // readiness.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
    if (n <= 0 || (condition & (G_IO_HUP | G_IO_ERR)) != 0) {
        // The terminal went away: end as on Ctrl-D, keeping the text.
        if (n > 0) {
            for (const DecodedKey& key :
                 host->decoder_.feed({buffer, static_cast<std::size_t>(n)})) {
                host->dispatch(key);
            }
        }
        host->endSession(0);
        return G_SOURCE_REMOVE;
    }
    for (const DecodedKey& key : host->decoder_.feed({buffer, static_cast<std::size_t>(n)})) {
        host->dispatch(key);
    }
    // Bytes the decoder holds back, such as a lone ESC, are flushed as keys after 30 ms unless
    // more input comes first.
    if (host->decoder_.hasPending()) {
        // A lone Escape is the Escape key unless the rest of a sequence follows at once.
        host->escapeTimer_ = host->session_.loop.singleShot(0.03, [host] {
            for (const DecodedKey& key : host->decoder_.flush()) host->dispatch(key);
            host->scheduleRedraw();
        });
    }
    host->scheduleRedraw();
    return G_SOURCE_CONTINUE;
}

gboolean TerminalHost::onSignal(gpointer data) {
    auto* watch = static_cast<SignalWatch*>(data);
    watch->host->endSession(watch->signo);
    // The watch stays installed; endSession ignores any repeat.
    return G_SOURCE_CONTINUE;
}

gboolean TerminalHost::onResize(gpointer data) {
    static_cast<TerminalHost*>(data)->scheduleRedraw();
    return G_SOURCE_CONTINUE;
}

int TerminalHost::run(std::FILE* out) {
    // Without saved settings there is nothing to restore, so no handler is installed and raw mode
    // is never entered.
    if (::tcgetattr(tty_, &gSavedTermios) != 0) {
        std::fprintf(stderr, "tavo: /dev/tty is not a terminal; use --pipe\n");
        return 1;
    }
    gTtyFd = tty_;
    installCrashHandlers();
    // Restores on exit() from anywhere; it does nothing when gRaw is already 0.
    std::atexit(restoreTerminal);
    gRawTermios = gSavedTermios;
    // No line editing, echo or signal keys: every key comes to us as bytes. Output processing
    // stays, so "\n" still returns the carriage.
    gRawTermios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    // Input bytes arrive unchanged: no flow control, CR is not turned into NL, the eighth bit is
    // kept, and a break raises no signal.
    gRawTermios.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    // A read returns as soon as one byte is there, with no timeout.
    gRawTermios.c_cc[VMIN] = 1;
    gRawTermios.c_cc[VTIME] = 0;
    enterRawMode();

    mainLoop_ = g_main_loop_new(nullptr, FALSE);
    // These live on run()'s stack; each source that points into them is destroyed before run
    // returns.
    SignalWatch watches[] = {{this, SIGTERM}, {this, SIGINT}, {this, SIGHUP}};
    std::vector<guint> sources;
    for (SignalWatch& w : watches) sources.push_back(g_unix_signal_add(w.signo, onSignal, &w));
    sources.push_back(g_unix_signal_add(SIGWINCH, onResize, this));
    installStopHandler();
    sources.push_back(g_unix_fd_add(tty_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                    onInput, this));

    controller_ = std::make_unique<TavoInputController>(session_.services(), panel_, client_);
    // Set only after the controller is built; the first frame comes from the explicit redraw once
    // the server is active.
    panel_.changed = [this] { scheduleRedraw(); };
    controller_->activateServer(client_);
    redraw();

    g_main_loop_run(mainLoop_);

    // The letters of an open composition are kept as typed, then the work the controller queued
    // (selection records, word pairs) runs before it flushes once more and goes.
    controller_->deactivateServer(client_);
    // Runs every ready source without blocking until none is left, so the controller's posted work
    // finishes while the sources still exist; scheduleRedraw queues nothing now because ended_ is
    // already set.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    ended_ = true;
    escapeTimer_.cancel();
    controller_.reset();
    // A source may already be gone (onInput returns G_SOURCE_REMOVE on a hang-up), so each is
    // looked up before it is destroyed.
    for (guint id : sources) {
        if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) {
            g_source_destroy(source);
        }
    }
    g_main_loop_unref(mainLoop_);

    if (!line_.text().empty()) {
        finishLine();
    } else {
        redraw(false);
    }
    ::signal(SIGTSTP, SIG_DFL);
    restoreTerminal();

    std::string text;
    for (const std::string& l : lines_) text += l + "\n";
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    written = std::fflush(out) == 0 && written;
    // An ending signal decides the status even when the text was written: SIGINT gives 130.
    if (endSignal_ != 0) return 128 + endSignal_;
    return written ? 0 : 1;
}

}  // namespace

int runTerminal(Session& session, std::FILE* out) {
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        std::fprintf(stderr, "tavo: no terminal (/dev/tty: %s); use --pipe\n",
                     std::strerror(errno));
        return 1;
    }
    int status = TerminalHost(session, tty).run(out);
    ::close(tty);
    return status;
}

}  // namespace tavo::fe::terminal
