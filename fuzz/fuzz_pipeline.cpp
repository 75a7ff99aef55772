// The candidate pipeline with learning in between: each line of the input is one operation
// through the C interface (its first byte says which), so that candidates are computed over
// whatever earlier commits, removals and settings taught the engine.
#include <string>

#include "fuzz_support.h"
#include "text/utf8.h"

namespace {

// Input the candidate functions must answer (others get NULL by their contract).
bool answerable(std::string_view input) {
    return input.size() <= TAVO_MAX_INPUT_BYTES && input.find('\0') == std::string_view::npos &&
           tavo::core::utf8::is_valid(input);
}

void process(TavoEngine* e, const std::string& input) {
    char* json = tavo_engine_process(e, input.c_str());
    tavo::fuzz::require(json != nullptr || !answerable(input), "process answers");
    tavo_string_free(json);
}

TavoEngine* engine() {
    static TavoEngine* shared = tavo_engine_new();
    return shared;
}

// The rest of a line split at its first tab into two texts.
std::pair<std::string, std::string> two_texts(std::string_view rest) {
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return {std::string(rest), std::string(rest)};
    return {std::string(rest.substr(0, tab)), std::string(rest.substr(tab + 1))};
}

void run(TavoEngine* e, std::string_view line) {
    if (line.empty()) return;
    const char op = line.front();
    const std::string rest(line.substr(1));
    const auto [first, second] = two_texts(line.substr(1));
    switch (op) {
        case 'p':
            process(e, rest);
            break;
        case 'x':
            tavo_string_free(tavo_engine_extract_features(e, rest.c_str()));
            break;
        case 's':
            tavo_string_free(tavo_engine_segment_buffer(e, rest.c_str()));
            (void)tavo_engine_syllable_count(e, rest.c_str());
            (void)tavo_engine_syllable_prefix_len(e, rest.c_str(), rest.size() % 7);
            (void)tavo_engine_is_complete_pinyin(e, rest.c_str());
            break;
        case 'c':
            tavo_engine_commit_with_pinyin(e, first.c_str(), second.c_str(), second.c_str(), 1);
            break;
        case 'S':
            tavo_engine_commit_with_solidify(e, first.c_str(), nullptr, second.c_str(), 1, 1);
            break;
        case 'l':
            tavo_engine_learn(e, first.c_str(), second.c_str());
            break;
        case 'b':
            tavo_engine_record_bigram_weighted(e, first.c_str(), second.c_str(),
                                               static_cast<int>(rest.size()) - 8);
            break;
        case 'r':
            tavo_engine_remove(e, rest.c_str());
            break;
        case 'm':
            tavo_engine_recompute_modulators(e);
            break;
        case 'f':
            (void)tavo_engine_set_fuzzy_config(e, rest.c_str());
            break;
        case 'w':
            (void)tavo_engine_set_ranker_weights(e, rest.c_str());
            break;
        case 'k':
            tavo_engine_set_max_corrections(e, static_cast<uint32_t>(rest.size()));
            break;
        case 'C':
            tavo_engine_clear_context(e);
            break;
        default:
            process(e, std::string(line));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TavoEngine* e = engine();
    tavo::fuzz::for_each_line(tavo::fuzz::as_text(data, size),
                              [&](std::string_view line) { run(e, line); });
    // What one input taught is forgotten, so that every input starts from the same engine.
    tavo_engine_clear_user_words(e);
    tavo_engine_clear_input_mappings(e);
    tavo_engine_clear_context(e);
    (void)tavo_engine_set_fuzzy_config(e, "");
    tavo_engine_set_max_corrections(e, 5);
    return 0;
}
