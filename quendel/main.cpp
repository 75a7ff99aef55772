// quendel: makes the installed input method usable without a visit to the system settings.
//   quendel <app-path>      register the input method installed under <app-path> (the install
//                           prefix), enable and select it
//   quendel --unregister    take it off the user's input sources (the uninstaller runs this)
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ibus_input_sources.h"
#include "registration.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    if (argc > 1) args.emplace_back(argv[1]);
    quendel::Waits waits;
    waits.before_listing = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
    return quendel::run(args, quendel::connect_ibus, waits, std::cout, std::cerr);
}
