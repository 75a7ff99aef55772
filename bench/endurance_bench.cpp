// A working day of the resident input method: the session and the input controller as the IBus
// host builds them, over private XDG folders, a text client that only records and no display,
// typing the lines of an evaluation file and their words, picking by digits and Space, the flush
// scheduler on a fake clock, and a restart of the whole session every so many keystrokes. Every
// `step` keystrokes it prints the resident memory, the keystroke's mean and 99th percentile, the
// flushes in that step and the sizes of the files the day grows.
//
//   tavo-endurance <eval.tsv> [keystrokes] [step] [restart every] [--keep]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/candidate_panel.h"
#include "core/input_controller.h"
#include "hosts/session.h"
#include "long_use.h"
#include "platform/fakes/fake_event_loop.h"
#include "platform/text_client.h"

namespace {

namespace fs = std::filesystem;
using namespace tavo::fe;
using Clock = std::chrono::steady_clock;

// Seconds on the fake clock between keys, after a line, and after every eighth line (a pause
// long enough for the debounced flush to run).
constexpr double kKeyGap = 0.15;
constexpr double kLineGap = 1.0;
constexpr double kPause = 8.0;

// Keeps the last text inserted, which is all the driver needs to follow its picks.
class TextSink final : public TextClient {
  public:
    std::string inserted;
    void setMarkedText(std::string_view text, CharacterRange, CharacterRange) override {
        markedLength_ = static_cast<long>(text.size());
    }
    void insertText(std::string_view text, CharacterRange) override {
        markedLength_ = 0;
        inserted += text;
    }
    CharacterRange markedRange() const override { return {0, markedLength_}; }
    CharacterRange selectedRange() const override { return {0, 0}; }
    Rect firstRectForCharacterRange(CharacterRange) const override { return {100, 200, 2, 18}; }

  private:
    long markedLength_ = 0;
};

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double fileKB(const fs::path& path) {
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    return ec ? 0.0 : static_cast<double>(bytes) / 1024.0;
}

// What the host keeps for the life of the process, rebuilt at each restart.
struct Process {
    FakeEventLoop* loop = nullptr;
    std::unique_ptr<Session> session;
    UndrawnPanel panel;
    std::shared_ptr<TextSink> client = std::make_shared<TextSink>();
    std::unique_ptr<TavoInputController> controller;

    explicit Process(double clock) {
        auto own = std::make_unique<FakeEventLoop>(clock);
        loop = own.get();
        session = std::make_unique<Session>(true, std::move(own), InstalledUserPaths());
        controller = std::make_unique<TavoInputController>(session->services(), panel, nullptr);
        controller->activateServer(client);
        loop->runPending();
    }
    ~Process() {
        controller->deactivateServer(client);
        controller.reset();
        session.reset();
    }
};

struct Step {
    std::vector<double> keyUs;
    std::vector<double> flushMs;
};

class Day {
  public:
    Day(std::size_t total, std::size_t step, std::size_t restartEvery)
        : total_(total), step_(step), restartEvery_(restartEvery) {
        process_ = std::make_unique<Process>(clock_);
    }

    bool done() const { return typed_ >= total_; }

    // Types `input` and picks its way to `text`: the candidate on the page that the rest of the
    // text starts with, by its digit (Space for the first); Space alone once a pick went astray.
    void type(const std::string& input, const std::string& text) {
        for (char letter : input) {
            const std::string chars(1, letter);
            key({KeyEventKind::keyDown, KeyCode::unmapped, 0, chars, chars});
        }
        std::string rest = text;
        for (int picks = 0; picks < 40 && !done() && process_->controller->isComposing(); ++picks) {
            const std::vector<Candidate>& page = process_->controller->candidates();
            int index = -1;
            for (std::size_t i = 0; i < page.size() && i < 9; ++i) {
                if (!page[i].text.empty() && rest.starts_with(page[i].text)) {
                    index = static_cast<int>(i);
                    break;
                }
            }
            process_->client->inserted.clear();
            if (index > 0) {
                const std::string digit = std::to_string(index + 1);
                key({KeyEventKind::keyDown, keyCodeForDigit(index + 1), 0, digit, digit});
            } else {
                key({KeyEventKind::keyDown, KeyCode::space, 0, " ", " "});
            }
            const std::string& went = process_->client->inserted;
            rest = rest.starts_with(went) ? rest.substr(went.size()) : std::string();
        }
        if (process_->controller->isComposing() && !done()) {
            key({KeyEventKind::keyDown, KeyCode::returnKey, 0, "\r", "\r"});
        }
    }

    void pause(double seconds) { wait(seconds); }

  private:
    void key(const KeyEvent& event) {
        if (done()) return;
        const auto start = Clock::now();
        process_->controller->handle(event, process_->client);
        process_->loop->runPending();
        const auto end = Clock::now();
        current_.keyUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        ++typed_;
        wait(kKeyGap);
        if (typed_ % step_ == 0) report();
        if (typed_ % restartEvery_ == 0 && !done()) restart();
    }

    // Moves the fake clock; a wait that leaves the engine clean after it was dirty ran a flush.
    void wait(double seconds) {
        TavoEngine* engine = process_->session->engines->engine();
        const bool dirty = engine != nullptr && tavo_engine_is_dirty(engine);
        const auto start = Clock::now();
        process_->loop->advance(seconds);
        const auto end = Clock::now();
        clock_ += seconds;
        if (dirty && !tavo_engine_is_dirty(engine)) {
            current_.flushMs.push_back(
                std::chrono::duration<double, std::milli>(end - start).count());
        }
    }

    void restart() {
        const auto start = Clock::now();
        process_.reset();
        process_ = std::make_unique<Process>(clock_);
        const auto end = Clock::now();
        std::printf("# restart at %zu keystrokes: %.0f ms (teardown flush and start), %.1f MB\n",
                    typed_, std::chrono::duration<double, std::milli>(end - start).count(),
                    residentMB());
        std::fflush(stdout);
    }

    void report() {
        std::vector<double>& us = current_.keyUs;
        std::sort(us.begin(), us.end());
        const double mean =
            std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
        const double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        const std::vector<double>& ms = current_.flushMs;
        const double flushMean = ms.empty() ? 0.0
                                            : std::accumulate(ms.begin(), ms.end(), 0.0) /
                                                  static_cast<double>(ms.size());
        const double flushMax = ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end());
        const UserFolders& folders = process_->session->folders;
        const fs::path data = folders.data.value_or(fs::path());
        const fs::path state = folders.state.value_or(fs::path());
        std::printf("%zu\t%.1f\t%.1f\t%.1f\t%zu\t%.1f\t%.1f\t%.0f\t%.0f\t%.0f\t%.0f\n", typed_,
                    residentMB(), mean, p99, ms.size(), flushMean, flushMax,
                    fileKB(data / "tavo.db"), fileKB(data / "tavo.db-wal"),
                    fileKB(state / "debug.log"), fileKB(state / "selections.jsonl"));
        std::fflush(stdout);
        current_ = Step();
    }

    std::size_t total_;
    std::size_t step_;
    std::size_t restartEvery_;
    std::size_t typed_ = 0;
    double clock_ = 1733875200.0;
    std::unique_ptr<Process> process_;
    Step current_;
};

// The syllables of `reading` in groups of two, with the characters of `text` they spell; none
// when the two do not pair up one to one.
std::vector<std::pair<std::string, std::string>> words(const tavo::bench::EvalLine& line) {
    std::vector<std::string> syllables;
    std::istringstream in(line.reading);
    for (std::string s; in >> s;) syllables.push_back(s);
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < line.text.size();) {
        std::size_t len = 1;
        const auto lead = static_cast<unsigned char>(line.text[i]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        chars.push_back(line.text.substr(i, len));
        i += len;
    }
    std::vector<std::pair<std::string, std::string>> out;
    if (chars.size() != syllables.size()) return out;
    for (std::size_t i = 0; i < chars.size(); i += 2) {
        std::string input = syllables[i];
        std::string text = chars[i];
        if (i + 1 < chars.size()) {
            input += syllables[i + 1];
            text += chars[i + 1];
        }
        out.emplace_back(input, text);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep") {
            keep = true;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.empty()) {
        std::fprintf(stderr,
                     "usage: tavo-endurance <eval.tsv> [keystrokes=200000] [step=10000] "
                     "[restart every=50000] [--keep]\n");
        return 2;
    }
    const std::size_t total = args.size() > 1 ? std::stoul(args[1]) : 200000;
    const std::size_t step = args.size() > 2 ? std::stoul(args[2]) : 10000;
    const std::size_t restartEvery = args.size() > 3 ? std::stoul(args[3]) : 50000;
    const std::vector<tavo::bench::EvalLine> lines = tavo::bench::read_eval_lines(args[0].c_str());
    if (lines.empty() || step == 0 || restartEvery == 0) {
        std::fprintf(stderr, "tavo-endurance: no lines in %s\n", args[0].c_str());
        return 2;
    }

    // As the program sets its allocator up.
    tavo::fe::useSteadyAllocation();
    // Private folders: the day never touches the real home.
    char pattern[] = "/tmp/tavo-endurance-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) return 1;
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const fs::path dir = fs::path(root) / name;
        fs::create_directories(dir);
        setenv(name, dir.c_str(), 1);
    }
    std::printf("# %s, %zu keystrokes, a restart every %zu, folders in %s\n", args[0].c_str(),
                total, restartEvery, root);
    std::printf(
        "keys\tRSS_MB\tkey_mean_us\tkey_p99_us\tflushes\tflush_mean_ms\tflush_max_ms\t"
        "db_KB\twal_KB\tdebug_log_KB\tselections_KB\n");
    {
        Day day(total, step, restartEvery);
        for (std::size_t n = 0; !day.done(); ++n) {
            const tavo::bench::EvalLine& line = lines[n % lines.size()];
            // Every third line goes in as its words, two characters at a time.
            if (n % 3 == 2) {
                for (const auto& [input, text] : words(line)) day.type(input, text);
            } else {
                day.type(line.input, line.text);
            }
            day.pause(n % 8 == 7 ? kPause : kLineGap);
        }
    }
    if (!keep) fs::remove_all(root);
    return 0;
}
