// The stand-alone window modes as the tavo program will offer them, for the X server test.
#include <cstdio>
#include <string_view>

#include "management_windows.h"

int main(int argc, char** argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--preferences") return tavo::fe::runPreferencesWindow(argc, argv);
    if (mode == "--dictionary-manager") return tavo::fe::runDictionaryManager(argc, argv);
    std::fprintf(stderr, "usage: %s --preferences | --dictionary-manager\n", argv[0]);
    return 2;
}
