// quendel: makes the installed input method usable without a visit to the system settings.
//   quendel <app-path>              register the input method installed under <app-path> (the
//                                   install prefix) with IBus, enable and select it
//   quendel --unregister            take it off the user's IBus input sources (the uninstaller
//                                   runs this)
//   quendel --fcitx5 <app-path>     the same with fcitx5: have it read the add-on, add tavo to
//                                   the current group and make it the current input method
//   quendel --fcitx5 --unregister   take tavo out of fcitx5's current group
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fcitx5_input_sources.h"
#include "ibus_input_sources.h"
#include "registration.h"

namespace {

// tavo's log file as the user would find it: under the XDG state folder.
std::string log_file() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/tavo/debug.log";
    return quendel::kDefaultLogFile;
}

}  // namespace

int main(int argc, char** argv) {
    const bool fcitx5 = argc > 1 && std::string_view(argv[1]) == "--fcitx5";
    const int first = fcitx5 ? 2 : 1;
    std::vector<std::string> args;
    if (argc > first) args.emplace_back(argv[first]);
    quendel::Waits waits;
    waits.before_listing = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
    if (fcitx5) {
        return quendel::run(args, quendel::connect_fcitx5, waits, std::cout, std::cerr,
                            quendel::kFcitx5Texts, log_file());
    }
    return quendel::run(args, quendel::connect_ibus, waits, std::cout, std::cerr,
                        quendel::kIBusTexts, log_file());
}
