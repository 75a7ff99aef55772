// tavo-cli: shows the ranked candidates the engine proposes for typed letters, through the C
// interface only, as the input method sees them.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tavocore.h"

namespace {

struct EngineDeleter {
    void operator()(TavoEngine* e) const { tavo_engine_free(e); }
};
struct StringDeleter {
    void operator()(char* s) const { tavo_string_free(s); }
};
using EnginePtr = std::unique_ptr<TavoEngine, EngineDeleter>;
using OwnedString = std::unique_ptr<char, StringDeleter>;

constexpr std::size_t kShown = 10;

std::string marks(const nlohmann::json& c) {
    std::string out;
    if (c.value("is_correction", false)) out += " [correction]";
    if (c.value("is_sentence", false)) out += " [sentence]";
    if (c.value("is_guess", false)) out += " [guess]";
    return out;
}

int show(TavoEngine* engine, const char* input) {
    OwnedString json(tavo_engine_process(engine, input));
    if (!json) {
        std::fprintf(stderr, "tavo-cli: cannot process \"%s\" (not UTF-8?)\n", input);
        return 1;
    }
    OwnedString cut(tavo_engine_segment_buffer(engine, input));
    std::printf("%s  →  %s\n", input, cut ? cut.get() : input);
    auto candidates = nlohmann::json::parse(json.get());
    std::size_t i = 0;
    for (const auto& c : candidates) {
        if (i == kShown) break;
        std::printf("  %2zu. %s  (%s, %llu)%s\n", ++i, c["text"].get<std::string>().c_str(),
                    c["pinyin"].get<std::string>().c_str(),
                    static_cast<unsigned long long>(c["freq"].get<std::uint64_t>()),
                    marks(c).c_str());
    }
    if (candidates.empty())
        std::printf("  (no candidates)\n");
    else if (candidates.size() > kShown)
        std::printf("  … %zu in all\n", candidates.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavo-cli <letters>...\n");
        return 2;
    }
    EnginePtr engine(tavo_engine_new());
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) std::printf("\n");
        status |= show(engine.get(), argv[i]);
    }
    return status;
}
