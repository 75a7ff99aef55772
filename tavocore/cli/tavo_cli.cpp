// tavo-cli: shows what the engine makes of typed letters.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "pinyin.h"
#include "utf8.h"

namespace {

using namespace tavo::core;

constexpr std::size_t kShownWords = 10;

std::string join(const std::vector<std::string_view>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string describe(const TokenSegmentation& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += ' ';
        out += t.text;
        if (t.kind != Token::Kind::Syllable) out += '*';
    }
    return out;
}

void print_words(const std::vector<Candidate>& words) {
    for (std::size_t i = 0; i < words.size() && i < kShownWords; ++i) {
        std::printf("  %zu. %s  (%s, %u)\n", i + 1, words[i].text.c_str(), words[i].pinyin.c_str(),
                    words[i].freq);
    }
    if (words.empty()) std::printf("  (no words)\n");
}

void show(const Engine& engine, std::string_view input) {
    std::printf("input: %.*s\n", static_cast<int>(input.size()), input.data());
    auto cuts = segmentations(input, 16);
    std::printf("syllable cuts:\n");
    for (const auto& cut : cuts) std::printf("  %s\n", join(cut, "'").c_str());
    if (cuts.empty()) std::printf("  (none)\n");

    auto token_cuts = segmentations_tokens(input);
    std::printf("syllable and initial cuts (* = initial):\n");
    for (const auto& cut : token_cuts) std::printf("  %s\n", describe(cut).c_str());

    if (!cuts.empty()) {
        std::printf("words for %s:\n", join(cuts.front(), "'").c_str());
        print_words(engine.dict.query(cuts.front()));
    } else if (!token_cuts.empty()) {
        std::printf("words for %s:\n", describe(token_cuts.front()).c_str());
        print_words(engine.dict.query_tokens(token_cuts.front()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavo-cli <letters>...\n");
        return 2;
    }
    Engine engine;
    for (int i = 1; i < argc; ++i) {
        std::string_view input(argv[i]);
        if (!utf8::is_valid(input)) {
            std::fprintf(stderr, "tavo-cli: argument %d is not UTF-8\n", i);
            return 2;
        }
        if (i > 1) std::printf("\n");
        show(engine, input);
    }
    return 0;
}
