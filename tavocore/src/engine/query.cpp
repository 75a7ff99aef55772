#include "engine/query.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "engine/keyed_sort.h"
#include "lexicon/pinyin.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

// Runs of this many letters would fan an abbreviation out across the whole lexicon.
constexpr std::size_t kMaxAbbreviationRun = 5;

using Views = std::vector<std::string_view>;

Views to_views(Pieces pieces) {
    return Views(pieces.begin(), pieces.end());
}

std::string concat(Pieces pieces) {
    std::string out;
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

void append(std::vector<Candidate>& list, std::vector<Candidate> more) {
    list.insert(list.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
}

void append(WordHits& list, const WordHits& more) {
    list.insert(list.end(), more.begin(), more.end());
}

void append(WordHits& list, std::span<const LexiconWord> words) {
    for (const LexiconWord& w : words) list.push_back({&w});
}

void append(WordHits& list, const WordRefs& words) {
    for (const LexiconWord* w : words) list.push_back({w});
}

WordHits hits_of(const WordRefs& words) {
    WordHits out;
    out.reserve(words.size());
    append(out, words);
    return out;
}

void sort_and_dedup(std::vector<Candidate>& list) {
    freq_sort(list);
    dedup_neighbours(list);
}

void dedup_neighbours(WordHits& list) {
    auto end = std::unique(list.begin(), list.end(), [](const WordHit& a, const WordHit& b) {
        return a.word->text == b.word->text;
    });
    list.erase(end, list.end());
}

// As freq_sort and dedup_neighbours do for candidates.
void sort_and_dedup(WordHits& list) {
    const auto by_freq = [](const WordHit& a, const WordHit& b) {
        return a.word->freq > b.word->freq;
    };
    // A list from one node is in order already; sorting it would only allocate a buffer.
    if (!std::is_sorted(list.begin(), list.end(), by_freq)) {
        std::stable_sort(list.begin(), list.end(), by_freq);
    }
    dedup_neighbours(list);
}

// Learned count, then recency, then freq, all descending; stable; keeps the first 100.
template <class T, class WordOf>
void rerank_list(const FreqModel& model, std::vector<T>& list, WordOf word_of) {
    stable_sort_by_key(
        list,
        [&](const T& item) {
            const auto& w = word_of(item);
            return std::tuple{model.count(w.text), model.recent_score(w.text), w.freq};
        },
        [](const auto& ka, const T&, const auto& kb, const T&) { return ka > kb; });
    if (list.size() > kRecentRerankLimit) list.resize(kRecentRerankLimit);
}

bool is_long_syllable(std::string_view piece) {
    return piece.size() >= 2 && is_valid_syllable(piece);
}

// Whether the one-letter pieces may be read as initials. A run of letters that could instead be
// (or join) a syllable is more likely a syllable being typed, and long runs fan out too far.
bool abbreviation_reading_allowed(Pieces pieces) {
    std::size_t i = 0;
    while (i < pieces.size()) {
        if (!is_initial_piece(pieces[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < pieces.size() && is_initial_piece(pieces[i])) ++i;
        const Pieces run = pieces.subspan(start, i - start);
        if (run.size() >= kMaxAbbreviationRun) return false;
        if (run.size() >= 2 && is_valid_syllable(concat(run))) return false;
        // One letter that joins the piece after it, as g + ai.
        if (run.size() == 1 && i < pieces.size() &&
            is_valid_syllable(concat(pieces.subspan(start, 2)))) {
            return false;
        }
    }
    return true;
}

std::vector<Token> to_tokens(Pieces pieces) {
    std::vector<Token> tokens;
    tokens.reserve(pieces.size());
    for (std::string_view piece : pieces) {
        Token::Kind kind = Token::Kind::Syllable;
        if (is_compound_initial(piece)) {
            kind = Token::Kind::CompoundInitial;
        } else if (is_initial_piece(piece)) {
            kind = Token::Kind::Initial;
        }
        tokens.push_back({kind, piece});
    }
    return tokens;
}

std::string_view last_syllable(std::string_view reading) {
    const auto syllables = split_syllables(reading);
    return syllables.empty() ? std::string_view() : syllables.back();
}

// The spellings each piece may stand for (the piece itself while fuzzy matching is inactive);
// nothing when some piece has none.
std::optional<std::vector<std::vector<std::string>>> piece_alternatives(const Engine& engine,
                                                                        Pieces pieces) {
    std::vector<std::vector<std::string>> out;
    out.reserve(pieces.size());
    for (std::string_view piece : pieces) {
        if (!engine.fuzzy.is_active()) {
            out.push_back({std::string(piece)});
            continue;
        }
        out.push_back(engine.fuzzy.expand_syllable(piece));
        if (out.back().empty()) return std::nullopt;
    }
    return out;
}

// Calls visit(variant, node) for the fuzzy variants of `pieces` that are a path in the lexicon
// trie (keys compared after `normalize_syllable` when `normalise`), in the order
// `expand_syllables` lists them; `node` is where the path ends. A lookup of any other variant
// finds nothing, and skipping them at the first missing edge keeps the work proportional to the
// lexicon instead of to the product of the alternatives, which grows exponentially with the
// number of syllables typed (ten syllables with the usual flags are tens of thousands of
// variants).
template <class Visit>
void each_variant_on_trie(const Engine& engine, Pieces pieces, bool normalise, Visit visit) {
    const auto alternatives = piece_alternatives(engine, pieces);
    if (!alternatives) return;
    Views variant;
    const auto walk = [&](const auto& self, std::size_t pos, const TrieNode& node) -> void {
        if (pos == alternatives->size()) {
            visit(std::as_const(variant), node);
            return;
        }
        for (const std::string& spelling : (*alternatives)[pos]) {
            const auto next =
                child_exact(node, normalise ? normalize_syllable(spelling) : spelling);
            if (next.empty()) continue;
            variant.push_back(spelling);
            self(self, pos + 1, next.front());
            variant.pop_back();
        }
    };
    walk(walk, 0, engine.dict.root());
}

// Calls visit(letters) for the strings of `expand_jianpin_initials(initials)`, in their order,
// that can follow `start` in the trie letter by letter (each letter the first of a key); the
// others find nothing, and there are 2^n of them for n swappable letters.
template <class Visit>
void each_initials_on_trie(const FuzzyConfig& fuzzy, std::string_view initials,
                           const TrieNode& start, Visit visit) {
    const auto alternatives = fuzzy.jianpin_alternatives(initials);
    std::string letters;
    const auto walk = [&](const auto& self, std::size_t pos,
                          const std::vector<const TrieNode*>& frontier) -> void {
        if (pos == alternatives.size()) {
            visit(std::as_const(letters));
            return;
        }
        for (char letter : alternatives[pos]) {
            const std::string_view prefix(&letter, 1);
            std::vector<const TrieNode*> next;
            for (const TrieNode* node : frontier) {
                for (const TrieNode& child : children_with_prefix(*node, prefix)) {
                    next.push_back(&child);
                }
            }
            if (next.empty()) continue;
            letters.push_back(letter);
            self(self, pos + 1, next);
            letters.pop_back();
        }
    };
    walk(walk, 0, {&start});
}

// Full syllables followed by letters: the syllables exactly, the letters as initials.
WordHits mixed_words(const Engine& engine, Pieces pieces) {
    std::size_t k = 0;
    while (k < pieces.size() && is_valid_syllable(pieces[k])) ++k;
    const Pieces syllables = pieces.first(k);
    const std::string rest = concat(pieces.subspan(k));
    if (!engine.fuzzy.is_active())
        return hits_of(engine.dict.mixed_words(to_views(syllables), rest));

    WordHits list;
    // The lexicon follows these syllables as given, without normalising them.
    each_variant_on_trie(engine, syllables, false, [&](const Views& variant, const TrieNode& end) {
        each_initials_on_trie(engine.fuzzy, rest, end, [&](const std::string& letters) {
            append(list, engine.dict.mixed_words(variant, letters));
        });
    });
    dedup_neighbours(list);
    rerank_by_recent_then_truncate(engine.freq_model, list);
    return list;
}

}  // namespace

bool is_initial_piece(std::string_view piece) {
    return piece.size() == 1 || is_compound_initial(piece);
}

std::vector<std::vector<std::string>> expand_syllables(const Engine& engine, Pieces pieces) {
    const auto positions = piece_alternatives(engine, pieces);
    if (!positions) return {};
    std::vector<std::vector<std::string>> combos{{}};
    for (const auto& alternatives : *positions) {
        std::vector<std::vector<std::string>> next;
        next.reserve(combos.size() * alternatives.size());
        for (const auto& prefix : combos) {
            for (const auto& alternative : alternatives) {
                next.push_back(prefix);
                next.back().push_back(alternative);
            }
        }
        combos = std::move(next);
    }
    return combos;
}

WordHits query_fuzzy(const Engine& engine, Pieces pieces) {
    WordHits list;
    if (!engine.fuzzy.is_active()) {
        append(list, engine.dict.words_at(pieces));
        return list;
    }
    // The walk normalises as a lookup does, so the node it ends at is the variant's.
    each_variant_on_trie(engine, pieces, true, [&](const Views&, const TrieNode& node) {
        append(list, std::span<const LexiconWord>(node.words));
    });
    sort_and_dedup(list);
    return list;
}

namespace {

// What query_fuzzy lists, appended to `list`; without fuzzy spellings, straight from the node.
void append_fuzzy(const Engine& engine, PieceSteps& steps, Pieces pieces, WordHits& list) {
    if (engine.fuzzy.is_active()) {
        append(list, query_fuzzy(engine, pieces));
    } else {
        append(list, steps.words_at(pieces));
    }
}

}  // namespace

WordHits query_prefix_filtered_fuzzy(const Engine& engine, Pieces pieces,
                                     std::string_view partial) {
    if (!engine.fuzzy.is_active()) {
        return hits_of(engine.dict.prefix_filtered_words(to_views(pieces), partial));
    }
    WordHits list;
    const auto partials = engine.fuzzy.expand_syllable(partial);
    each_variant_on_trie(engine, pieces, true, [&](const Views& variant, const TrieNode&) {
        for (const auto& p : partials) append(list, engine.dict.prefix_filtered_words(variant, p));
    });
    sort_and_dedup(list);
    if (list.size() > Dict::kPrefixFilteredLimit) list.resize(Dict::kPrefixFilteredLimit);
    return list;
}

WordHits query_single_chars_fuzzy(const Engine& engine, std::string_view syllable) {
    if (!engine.fuzzy.is_active()) return hits_of(engine.dict.single_char_words(syllable));
    WordHits list;
    for (const auto& alternative : engine.fuzzy.expand_syllable(syllable)) {
        append(list, engine.dict.single_char_words(alternative));
    }
    sort_and_dedup(list);
    return list;
}

std::vector<Candidate> query_single_char_by_initial_fuzzy(const Engine& engine,
                                                          std::string_view letter) {
    const FuzzyConfig& f = engine.fuzzy;
    std::vector<std::string_view> keys{letter};
    if (f.enabled) {
        const auto add_if = [&](bool flag, std::string_view from, std::string_view key) {
            if (flag && letter == from) keys.push_back(key);
        };
        // Lookups go by first letter, so z and zh are one lookup and the compound initials add
        // none: querying them again would only repeat characters, and repeats that do not end up
        // adjacent survive the dedup.
        add_if(f.z_zh, "h", "z");
        add_if(f.c_ch, "h", "c");
        add_if(f.s_sh, "h", "s");
        add_if(f.n_l, "n", "l");
        add_if(f.n_l, "l", "n");
        add_if(f.f_h, "f", "h");
        add_if(f.f_h, "h", "f");
    }
    std::vector<Candidate> list;
    for (std::string_view key : keys) append(list, engine.dict.query_single_char_by_initial(key));
    sort_and_dedup(list);
    if (list.size() > Dict::kSingleCharInitialLimit) list.resize(Dict::kSingleCharInitialLimit);
    return list;
}

namespace {

std::vector<Candidate> jianpin_words(const Engine& engine, const FuzzyConfig& fuzzy,
                                     std::string_view letters) {
    std::vector<Candidate> list;
    each_initials_on_trie(fuzzy, letters, engine.dict.root(), [&](const std::string& s) {
        append(list, engine.dict.query_jianpin(s));
    });
    dedup_neighbours(list);
    rerank_by_recent_then_truncate(engine.freq_model, list);
    return list;
}

}  // namespace

std::vector<Candidate> query_jianpin_fuzzy(const Engine& engine, std::string_view letters) {
    return jianpin_words(engine, engine.fuzzy, letters);
}

std::vector<Candidate> query_letters_as_initials(const Engine& engine, std::string_view letters) {
    FuzzyConfig unmerged = engine.fuzzy;
    unmerged.jianpin_merge_zh_ch_sh = false;
    return jianpin_words(engine, unmerged, letters);
}

std::uint64_t place_in(std::string_view input, Pieces run) {
    // The first piece's offset, then each piece's length and its distance from the one before:
    // 16 bits, then 4 bits each, after a leading 1.
    if (run.empty() || run.size() > 5) return 0;
    const auto base = reinterpret_cast<std::uintptr_t>(input.data());
    std::uint64_t key = 1;
    std::uintptr_t expected = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const auto at = reinterpret_cast<std::uintptr_t>(run[i].data());
        if (at < base || at - base + run[i].size() > input.size()) return 0;
        const std::uintptr_t step = i == 0 ? at - base : at - expected;
        if ((i == 0 && step >= (1u << 16)) || (i > 0 && step >= 16) || run[i].size() >= 16) {
            return 0;
        }
        key = (key << (i == 0 ? 16 : 4)) | step;
        key = (key << 4) | run[i].size();
        expected = at + run[i].size();
    }
    return key;
}

std::span<const LexiconWord> PieceSteps::words_at(Pieces pieces) {
    const TrieNode* node = &dict_.root();
    for (std::string_view piece : pieces) {
        node = step(*node, piece);
        if (node == nullptr) return {};
    }
    return node->words;
}

const TrieNode* PieceSteps::step(const TrieNode& from, std::string_view piece) {
    const std::uint64_t place = place_in(input_, {&piece, 1});
    if (place == 0) return dict_.child(from, piece);
    const auto parent = reinterpret_cast<std::uint64_t>(&from);
    if (const TrieNode* const* known = children_.find(parent, place)) return *known;
    const TrieNode* found = dict_.child(from, piece);
    children_.put(parent, place, found);
    return found;
}

WordHits word_candidates_for_syllables(const Engine& engine, std::string_view input, Pieces pieces,
                                       PieceSteps* steps) {
    if (pieces.empty()) return {};
    std::optional<PieceSteps> own_steps;
    if (steps == nullptr) steps = &own_steps.emplace(engine.dict, input);
    const std::size_t n = pieces.size();
    const std::string_view last = pieces.back();
    WordHits list;

    const bool has_letter = std::any_of(pieces.begin(), pieces.end(), is_initial_piece);
    const bool has_syllable = std::any_of(pieces.begin(), pieces.end(), is_long_syllable);
    if (has_letter && has_syllable && abbreviation_reading_allowed(pieces)) {
        list = hits_of(
            engine.dict.match_tokens(to_tokens(pieces), std::numeric_limits<std::size_t>::max()));
    } else if (!is_valid_syllable(last)) {
        list = mixed_words(engine, pieces);
        if (n > 1 && last.size() > 1) {
            append(list, query_prefix_filtered_fuzzy(engine, pieces.first(n - 1), last));
            sort_and_dedup(list);
        }
    } else {
        append_fuzzy(engine, *steps, pieces, list);
        if (n > 1 && list.size() <= 2) {
            auto completions = query_prefix_filtered_fuzzy(engine, pieces.first(n - 1), last);
            // A completion whose last syllable is longer than the typed one is a guess.
            for (WordHit& c : completions) {
                if (last_syllable(c.word->pinyin) != last) c.is_guess = true;
            }
            append(list, completions);
            sort_and_dedup(list);
        }
    }

    // Words for a prefix of the pieces, unless those pieces could as well be one syllable the
    // user did not mean to split (xian, but not xi'an, stays away from xi + an).
    if (n > 2) {
        const std::vector<Span> spans = locate_marked_pieces(input, pieces);
        // Found once, and the prefix's length kept as it grows: testing each prefix afresh would
        // cost the square of the input's length.
        const std::size_t first_apostrophe =
            spans.empty() ? std::string_view::npos : input.find('\'', spans[0].start);
        std::size_t prefix_bytes = pieces[0].size();
        for (std::size_t i = 2; i < n; ++i) {
            prefix_bytes += pieces[i - 1].size();
            if (!is_valid_syllable(pieces[i - 1])) continue;
            const bool apostrophe =
                first_apostrophe != std::string_view::npos && first_apostrophe < spans[i - 1].end;
            // No syllable is longer than six bytes.
            if (apostrophe || prefix_bytes > kMaxSyllableBytes ||
                !is_valid_syllable(concat(pieces.first(i)))) {
                append_fuzzy(engine, *steps, pieces.first(i), list);
            }
        }
    }
    sort_and_dedup(list);
    return list;
}

std::vector<Candidate> candidates_for_syllables(const Engine& engine, Pieces pieces,
                                                const WordHits& words) {
    if (pieces.empty()) return {};
    const WordHits singles = query_single_chars_fuzzy(engine, pieces.front());
    // Made in place: the list runs to hundreds of candidates, each moved again by any append.
    std::vector<Candidate> out;
    out.reserve(words.size() + singles.size());
    append_candidates(out, words);
    append_candidates(out, singles);
    return out;
}

void append_candidates(std::vector<Candidate>& out, const WordHits& hits) {
    for (const WordHit& hit : hits) {
        Candidate& c = out.emplace_back(hit.word->candidate());
        c.is_guess = hit.is_guess;
    }
}

std::vector<Candidate> to_candidates(const WordHits& hits) {
    std::vector<Candidate> out;
    out.reserve(hits.size());
    append_candidates(out, hits);
    return out;
}

void rerank_by_recent_then_truncate(const FreqModel& model, std::vector<Candidate>& list) {
    rerank_list(model, list, [](const Candidate& c) -> const Candidate& { return c; });
}

void rerank_by_recent_then_truncate(const FreqModel& model, WordHits& list) {
    rerank_list(model, list, [](const WordHit& h) -> const LexiconWord& { return *h.word; });
}

std::string normalize_pinyin_for_storage(std::string_view reading) {
    std::string joined;
    for (std::string_view part : split_syllables(reading)) {
        if (!joined.empty()) joined.push_back(' ');
        joined.append(part);
    }
    if (joined.empty()) return joined;

    std::string out;
    if (is_jianpin(joined)) {
        // Abbreviations are ASCII, so every byte is a character.
        for (char c : joined) {
            if (!out.empty()) out.push_back(' ');
            out.push_back(c);
        }
        return out;
    }
    for (const Span& span : parse_pinyin(joined)) {
        if (!out.empty()) out.push_back(' ');
        out.append(joined, span.start, span.end - span.start);
    }
    return out;
}

std::vector<Span> locate_pieces(std::string_view input, Pieces pieces) {
    std::vector<Span> spans;
    spans.reserve(pieces.size());
    std::size_t pos = 0;
    for (std::string_view piece : pieces) {
        while (pos < input.size() && (input[pos] == '\'' || input[pos] == ' ')) ++pos;
        if (piece.empty() || !input.substr(pos).starts_with(piece)) return {};
        spans.push_back({pos, pos + piece.size()});
        pos += piece.size();
    }
    return spans;
}

std::vector<Span> locate_marked_pieces(std::string_view input, Pieces pieces) {
    if (input.find('\'') == std::string_view::npos) return {};
    return locate_pieces(input, pieces);
}

}  // namespace tavo::core
