// tavo-shuangpin-keys <layout> < file.tsv: each line's reading (second column, syllables apart)
// as the keys a shuangpin typist presses, one line each, for `tavo --pipe --shuangpin <layout>`.
// A syllable the layout cannot type is written in full and reported.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "core/shuangpin.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tavo-shuangpin-keys <layout|path> < file.tsv\n", stderr);
        return 2;
    }
    tavo::fe::ShuangpinLayoutFile found = tavo::fe::resolveShuangpinLayout(argv[1], std::nullopt);
    for (const std::string& error : found.errors) std::fprintf(stderr, "%s\n", error.c_str());
    if (!found.layout) return 2;
    std::string line;
    long number = 0, untyped = 0;
    while (std::getline(std::cin, line)) {
        ++number;
        std::istringstream columns(line);
        std::string input, reading;
        std::getline(columns, input, '\t');
        std::getline(columns, reading, '\t');
        std::istringstream syllables(reading);
        std::string keys;
        for (std::string s; syllables >> s;) {
            if (auto k = found.layout->keys(s)) {
                keys += *k;
            } else {
                ++untyped;
                std::fprintf(stderr, "line %ld: %s has no keys\n", number, s.c_str());
                keys += s;
            }
        }
        std::cout << keys << '\n';
    }
    return untyped == 0 ? 0 : 1;
}
