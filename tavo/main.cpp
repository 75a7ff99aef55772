// tavo: the input method application. Each mode is one host over the same front-end session.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/shuangpin.h"
#include "hosts/ibus/ibus_host.h"
#include "hosts/session.h"
#include "hosts/terminal/terminal_host.h"
#include "qt/management_windows.h"

namespace {

// The last mode option on the command line wins; with none the mode is terminal.
enum class Mode { terminal, pipe, ibus, preferences, dictionaryManager, help };

// learn is false after --no-learn; chinese, when set, overrides the preferences' variant for this
// run; shuangpin holds a layout name or path and is accepted only with --pipe.
struct Options {
    Mode mode = Mode::terminal;
    bool learn = true;
    std::optional<std::string> shuangpin;
    std::optional<tavo::fe::ChineseVariant> chinese;
};

// Printed to standard output for --help or -h, and the program then exits with status 0.
constexpr const char* kHelp =
    R"(usage: tavo [--pipe [--shuangpin LAYOUT] | --ibus] [--no-learn] [--chinese VARIANT]
       tavo --preferences | --dictionary-manager
       tavo --help

Type Chinese in pinyin. Without options tavo is a small editor line in the terminal: type
letters, pick a candidate, and the text you write goes to standard output when you are done,
so `tavo > note.txt` keeps it. The screen is drawn on the terminal itself, never on standard
output.

Keys
  a-z            compose; the letters are shown underlined, the candidates under the line
  Space          commit the highlighted candidate
  1-9            commit that candidate; !@#$%^&*( (Shift and a digit) also make it a user word
  Left, Right    move the highlight; Down opens a grid of five rows, Up and Down move in it
  - = , . [ ]    previous and next page (as set in the preferences)
  Backspace      erase a letter (or, with nothing composed, a character of the line)
  Escape         drop the composition;  Return  insert the letters as typed
  Ctrl-Space     stands for a tap of Shift, which terminals cannot report: switches between
                 Chinese (中) and English (EN) mode; the mode is shown at the start of the line
  Return         (with nothing composed) end the line
  Ctrl-D         end the session and print the text (Ctrl-C does the same)

Marks in the panel: * a whole-sentence guess, ~ a correction of mistyped letters, + a
completion; < and > say that there are earlier or later pages.

A composition holds at most 64 letters; further letters are dropped until you commit.

Options
  --pipe       convert standard input: the letters of each line are typed as a user would
               and committed by pressing Space until they are used up; any other character
               (space, digit, punctuation, a capital, a byte that is not UTF-8) ends the word
               and is copied unchanged. One output line per input line.
  --shuangpin LAYOUT
               with --pipe: the letters are shuangpin keys, two a syllable, by the layout
               ziranma, microsoft, xiaohe, sogou, ziguang, abc or pinyinjiajia, "user" for
               shuangpin-layout.txt in the per-user folder, or a layout file's path. A pair
               that spells no syllable is copied as typed.
  --ibus       serve the IBus daemon as its input method engine "tavo" (the daemon starts
               tavo this way); ends when the daemon goes away.
  --no-learn   leave the per-user database untouched: the engine works on a private copy,
               learns nothing from the picks and nothing is recorded. The similarity of
               candidates to what you just wrote (from the character vectors) is left out too,
               so that the same input always gives the same candidates.
  --chinese VARIANT
               show and write Chinese as VARIANT for this run, whatever the preferences say:
               simplified, traditional, taiwan (Taiwan standard with Taiwan's own words) or
               hongkong. tavo still learns the simplified words, so switching loses nothing.
  --preferences, --dictionary-manager
               open that window: the input method running in this session is asked to open
               its own (over the session bus); only when none runs does the window open here,
               over the per-user database, saving what changed when it is closed.
  --help       show this text.

What you pick teaches tavo: the per-user database is tavo.db in $XDG_DATA_HOME/tavo (by
default ~/.local/share/tavo), written a few seconds after your picks and when tavo ends.
)";

// Returns nullopt after printing the reason, for an unknown option or a missing or rejected value;
// main then exits with 2.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--pipe") {
            options.mode = Mode::pipe;
        } else if (arg == "--ibus") {
            options.mode = Mode::ibus;
        } else if (arg == "--preferences") {
            options.mode = Mode::preferences;
        } else if (arg == "--dictionary-manager") {
            options.mode = Mode::dictionaryManager;
        } else if (arg == "--shuangpin") {
            if (i + 1 >= argc) {
                std::fputs("tavo: --shuangpin needs a layout\n", stderr);
                return std::nullopt;
            }
            // Takes the next argument as the layout whatever it is; it is resolved only later, in
            // pipe mode.
            options.shuangpin = argv[++i];
        } else if (arg == "--no-learn") {
            options.learn = false;
        } else if (arg == "--chinese") {
            // The value is looked up before i moves, and i is advanced past it only once a variant
            // is named.
            const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
            options.chinese = tavo::fe::chineseVariantNamed(value);
            if (!options.chinese) {
                std::fprintf(stderr,
                             "tavo: --chinese takes simplified, traditional, taiwan or "
                             "hongkong\n");
                return std::nullopt;
            }
            ++i;
        } else if (arg == "--help" || arg == "-h") {
            options.mode = Mode::help;
        } else {
            std::fprintf(stderr, "tavo: unknown option '%s'\n", argv[i]);
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs("Try 'tavo --help'.\n", stderr);
        return 2;
    }
    // Checked after all options are read, so the order of --shuangpin and --pipe does not matter.
    if (options->shuangpin && options->mode != Mode::pipe) {
        std::fputs("tavo: --shuangpin goes with --pipe (elsewhere the preferences choose)\n",
                   stderr);
        std::fputs("Try 'tavo --help'.\n", stderr);
        return 2;
    }
    // Help is answered before any session or database is opened.
    if (options->mode == Mode::help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // The windows' modes hand the request to the running input method, else open the window alone
    // with its own services: two engines over one database would overwrite each other's learning,
    // so no session is made here.
    if (options->mode == Mode::preferences) return tavo::fe::runPreferencesWindow(argc, argv);
    if (options->mode == Mode::dictionaryManager) {
        return tavo::fe::runDictionaryManager(argc, argv);
    }
    // The log's time of day follows the user's locale; numbers keep the C locale.
    std::setlocale(LC_TIME, "");
    // A closed output is reported by the write that fails, not by a signal that skips the flush.
    std::signal(SIGPIPE, SIG_IGN);

    tavo::fe::useSteadyAllocation();
    // The session is made with learning on or off as --no-learn says, and the variant is set on it
    // before any host runs.
    tavo::fe::Session session(options->learn);
    session.chineseVariant = options->chinese;
    // Where the user looks: the terminal, or for the IBus engine the daemon's output.
    if (const std::string& why = session.engines->unusableDatabase(); !why.empty()) {
        std::fprintf(stderr, "tavo: %s\n", why.c_str());
    }
    switch (options->mode) {
        case Mode::pipe: {
            std::shared_ptr<const tavo::fe::ShuangpinLayout> layout;
            if (options->shuangpin) {
                std::optional<std::filesystem::path> folder;
                // The folder of the preferences file, when its location is known, is handed to the
                // resolver together with the layout name.
                if (const auto& json = session.preferences->jsonURL()) folder = json->parent_path();
                tavo::fe::ShuangpinLayoutFile found =
                    tavo::fe::resolveShuangpinLayout(*options->shuangpin, folder);
                // Every message is printed, even when a layout is found; only a missing layout
                // ends the run with status 2.
                for (const std::string& error : found.errors) {
                    std::fprintf(stderr, "tavo: %s\n", error.c_str());
                }
                if (!found.layout) return 2;
                layout = found.layout;
            }
            // Standard input goes to the pipe host; without --shuangpin the layout stays null.
            return tavo::fe::terminal::runPipe(session, STDIN_FILENO, stdout, layout);
        }
        case Mode::ibus:
            return tavo::fe::ibus::runIBus(session);
        // The window and help modes have returned already, so only the terminal mode leaves the
        // switch and reaches runTerminal.
        case Mode::terminal:
        case Mode::preferences:
        case Mode::dictionaryManager:
        case Mode::help:
            break;
    }
    return tavo::fe::terminal::runTerminal(session, stdout);
}
