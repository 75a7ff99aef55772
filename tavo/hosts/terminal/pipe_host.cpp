#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>

#include "hosts/session.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/terminal_host.h"
#include "platform/utf8.h"

namespace tavo::fe::terminal {

namespace {

// The text of the line being converted: what the controller inserts.
class LineBuffer final : public TextClient {
  public:
    std::string text;
    void setMarkedText(std::string_view, CharacterRange, CharacterRange) override {}
    void insertText(std::string_view inserted, CharacterRange) override { text += inserted; }
    CharacterRange markedRange() const override { return {kNotFound, 0}; }
    CharacterRange selectedRange() const override { return {0, 0}; }
    Rect firstRectForCharacterRange(CharacterRange) const override { return {}; }
};

class PipeHost {
  public:
    PipeHost(Session& session, int inFd, std::FILE* out,
             std::shared_ptr<const ShuangpinLayout> shuangpin)
        : session_(session), in_(inFd), out_(out), shuangpin_(std::move(shuangpin)) {}
    int run();

  private:
    struct SignalWatch {
        PipeHost* host;
        int signo;
    };
    static gboolean onInput(gint fd, GIOCondition condition, gpointer data);
    static gboolean onSignal(gpointer data);

    void convertLine(std::string_view line);
    void type(const KeyEvent& event);
    void commitAll();
    void stop(int signo, bool writeFailed);

    Session& session_;
    int in_;
    std::FILE* out_;
    std::shared_ptr<const ShuangpinLayout> shuangpin_;
    std::shared_ptr<LineBuffer> client_ = std::make_shared<LineBuffer>();
    UndrawnPanel panel_;
    std::unique_ptr<TavoInputController> controller_;
    std::string pending_;
    GMainLoop* mainLoop_ = nullptr;
    long lineNumber_ = 0;
    int endSignal_ = 0;
    bool writeFailed_ = false;
    bool stopped_ = false;
};

void PipeHost::type(const KeyEvent& event) {
    controller_->handle(event, client_);
}

// Space until the composition is used up. Each press commits the selection, which either ends
// the composition or, for a candidate covering only its first syllables, shortens it; the bound
// is a guard, and whatever it leaves is kept as typed.
void PipeHost::commitAll() {
    const KeyEvent space = keyEventForAscii(' ');
    for (std::size_t i = 0;
         i <= TavoInputController::kMaxBufferLength && controller_->isComposing(); ++i) {
        type(space);
    }
    if (controller_->isComposing()) {
        type({KeyEventKind::keyDown, KeyCode::returnKey, 0, "\r", "\r"});
    }
    // The work the picks queued (their selection records) runs now, not when the input read
    // ends: a long line would otherwise hold a record for every word it has.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void PipeHost::convertLine(std::string_view line) {
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!isWellFormedUtf8(line)) {
        std::fprintf(stderr,
                     "tavo: line %ld is not valid UTF-8; its bytes are copied as they are\n",
                     lineNumber_);
    }
    client_->text.clear();
    for (char c : line) {
        const bool composing = controller_->isComposing();
        bool letter = (c >= 'a' && c <= 'z') || (c == '\'' && composing && !shuangpin_);
        // A final key that is no letter (";" as ing) is one where it completes a pair.
        if (shuangpin_ && c == ';' && composing && controller_->buffer().size() % 2 == 1) {
            letter = shuangpin_->isFinalKey(c);
        }
        if (letter) {
            // A letter beyond the controller's cap would be swallowed: commit what is there first.
            if (controller_->buffer().size() >= TavoInputController::kMaxBufferLength) commitAll();
            type(keyEventForAscii(c));
        } else {
            commitAll();
            client_->text += c;
        }
    }
    commitAll();
    std::string output = client_->text + "\n";
    if (std::fwrite(output.data(), 1, output.size(), out_) != output.size() ||
        std::fflush(out_) != 0) {
        stop(0, true);
    }
}

void PipeHost::stop(int signo, bool writeFailed) {
    if (stopped_) return;
    stopped_ = true;
    endSignal_ = signo;
    writeFailed_ = writeFailed;
    g_main_loop_quit(mainLoop_);
}

gboolean PipeHost::onInput(gint fd, GIOCondition, gpointer data) {
    auto* host = static_cast<PipeHost*>(data);
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
    if (n > 0) host->pending_.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl;
         !host->stopped_ && (nl = host->pending_.find('\n', start)) != std::string::npos;
         start = nl + 1) {
        host->convertLine(std::string_view(host->pending_).substr(start, nl - start));
    }
    host->pending_.erase(0, start);
    if (n <= 0) {
        // The end of the input; a last line without a line feed still counts.
        if (!host->stopped_ && !host->pending_.empty()) host->convertLine(host->pending_);
        host->pending_.clear();
        host->stop(0, host->writeFailed_);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean PipeHost::onSignal(gpointer data) {
    auto* watch = static_cast<SignalWatch*>(data);
    watch->host->stop(watch->signo, false);
    return G_SOURCE_CONTINUE;
}

int PipeHost::run() {
    mainLoop_ = g_main_loop_new(nullptr, FALSE);
    SignalWatch watches[] = {{this, SIGTERM}, {this, SIGINT}, {this, SIGHUP}};
    std::vector<guint> sources;
    for (SignalWatch& w : watches) sources.push_back(g_unix_signal_add(w.signo, onSignal, &w));
    sources.push_back(g_unix_fd_add(in_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                    onInput, this));
    TavoInputController::Services services = session_.services();
    services.shuangpinLayout = shuangpin_;
    controller_ = std::make_unique<TavoInputController>(services, panel_, client_);
    controller_->activateServer(client_);

    g_main_loop_run(mainLoop_);

    // The controller's queued work (selection records, word pairs) runs before its last flush.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    controller_.reset();
    for (guint id : sources) {
        if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) {
            g_source_destroy(source);
        }
    }
    g_main_loop_unref(mainLoop_);
    if (endSignal_ != 0) return 128 + endSignal_;
    return writeFailed_ ? 1 : 0;
}

}  // namespace

int runPipe(Session& session, int inFd, std::FILE* out,
            std::shared_ptr<const ShuangpinLayout> shuangpin) {
    return PipeHost(session, inFd, out, std::move(shuangpin)).run();
}

}  // namespace tavo::fe::terminal
