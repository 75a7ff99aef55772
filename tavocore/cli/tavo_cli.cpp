// tavo-cli: shows the ranked candidates the engine proposes for typed letters, through the C
// interface only, as the input method sees them.
//
//   tavo-cli [--memory | --db <file>] [--seed <file>] <letters>...
//   tavo-cli [--db <file>] [--seed <file>] --import <file> [--overwrite]
//   tavo-cli [--db <file>] [--seed <file>] --export <file>
//
// By default the engine runs over the per-user database, copied from the seed database on first
// use; --memory uses the built-in lexicon alone.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavocore.h"
#include "user_database.h"
#include "word_list_commands.h"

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

struct Options {
    bool memory = false;
    std::string db;
    std::string seed;
    std::vector<const char*> inputs;
    std::string import;
    bool overwrite = false;
    std::string exportTo;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    o.seed = tavo::cli::default_seed_path(argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg == "--memory") {
            o.memory = true;
        } else if ((arg == "--db" || arg == "--seed") && i + 1 < argc) {
            (arg == "--db" ? o.db : o.seed) = argv[++i];
        } else if (arg == "--import" && i + 1 < argc) {
            o.import = argv[++i];
        } else if (arg == "--overwrite") {
            o.overwrite = true;
        } else if (arg == "--export" && i + 1 < argc) {
            o.exportTo = argv[++i];
        } else if (arg.starts_with("--")) {
            return std::nullopt;
        } else {
            o.inputs.push_back(argv[i]);
        }
    }
    // Exactly one of letters, an import and an export; --overwrite only with an import.
    const int actions = int(!o.inputs.empty()) + int(!o.import.empty()) + int(!o.exportTo.empty());
    if (actions != 1 || (o.overwrite && o.import.empty())) return std::nullopt;
    return o;
}

// The engine over the database, brought up to date with the seed as the input method does at
// start; the built-in lexicon alone when no database can be opened.
EnginePtr open_engine(const Options& o) {
    if (o.memory) return EnginePtr(tavo_engine_new());
    std::string path = o.db;
    if (path.empty()) {
        auto user = tavo::cli::user_database(o.seed);
        if (user) path = *user;
    }
    if (!path.empty()) {
        if (EnginePtr engine{tavo_engine_new_with_db(path.c_str())}) {
            tavo_engine_decrypt_db_if_needed(engine.get());
            if (tavo_engine_check_tavodict_sync_needed(engine.get(), o.seed.c_str())) {
                tavo_engine_sync_tavodict(engine.get(), o.seed.c_str());
            }
            return engine;
        }
        std::fprintf(stderr, "tavo-cli: cannot open %s; using the built-in lexicon\n",
                     path.c_str());
    }
    return EnginePtr(tavo_engine_new());
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: tavo-cli [--memory | --db <file>] [--seed <file>] <letters>...\n"
                     "       tavo-cli [--db <file>] [--seed <file>] --import <file> "
                     "[--overwrite]\n"
                     "       tavo-cli [--db <file>] [--seed <file>] --export <file>\n");
        return 2;
    }
    EnginePtr engine = open_engine(*options);
    if (!options->import.empty()) {
        return tavo::cli::import_dictionary_file(engine.get(), options->import,
                                                 options->overwrite
                                                     ? tavo::dictimport::ImportMode::overwrite
                                                     : tavo::dictimport::ImportMode::merge);
    }
    if (!options->exportTo.empty()) {
        return tavo::cli::export_word_list(engine.get(), options->exportTo);
    }
    int status = 0;
    for (std::size_t i = 0; i < options->inputs.size(); ++i) {
        if (i > 0) std::printf("\n");
        status |= show(engine.get(), options->inputs[i]);
    }
    return status;
}
