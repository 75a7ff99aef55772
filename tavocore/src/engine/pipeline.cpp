#include "engine/pipeline.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "engine/correction.h"
#include "engine/query.h"
#include "engine/scoring.h"
#include "engine/sentence_model.h"
#include "lexicon/char_freq.h"
#include "lexicon/pinyin.h"
#include "text/text_util.h"
#include "text/utf8.h"

namespace tavo::core {

namespace {

// Up to this many words from other readings of the input are offered as alternatives.
constexpr std::size_t kMaxAlternativeWords = 3;
// Learned sentences weaker than this are not trusted over the decoder.
constexpr std::uint32_t kMinLearnedSentenceWeight = 1500;

using PieceList = std::vector<std::string_view>;

bool is_vowel(char c) {
    return std::string_view("aeiou").find(c) != std::string_view::npos;
}

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_whole_syllable(std::string_view piece) {
    return piece.size() >= 2 && is_valid_syllable(piece);
}

// One letter, or zh, ch or sh taken as one initial.
bool is_initial(std::string_view piece) {
    return utf8::char_count(piece) == 1 || is_compound_initial(piece);
}

bool contains_text(const std::vector<Candidate>& list, std::string_view text) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Candidate& c) { return c.text == text; });
}

bool is_single_char(const Candidate& c) {
    return utf8::char_count(c.text) <= 1;
}

bool is_plain(const Candidate& c) {
    return !c.is_correction && !c.is_sentence && !c.is_guess;
}

// No sentence guess above a word spelled by every initial: the word is what the letters name.
void put_exact_word_before_guesses(std::size_t target_chars, std::vector<Candidate>& list) {
    const auto first_guess =
        std::find_if(list.begin(), list.end(), [](const Candidate& c) { return c.is_sentence; });
    const auto exact = std::find_if(first_guess, list.end(), [&](const Candidate& c) {
        return is_plain(c) && utf8::char_count(c.text) == target_chars;
    });
    if (exact != list.end()) std::rotate(first_guess, exact, exact + 1);
}

// Before the list's sort, so that the sort has only words to order.
void drop_single_chars(Purpose purpose, std::vector<Candidate>& list) {
    if (purpose == Purpose::kCorrection) std::erase_if(list, is_single_char);
}

// The segmentation's words, then the single characters of its first piece; a correction variant
// lists the words alone.
std::vector<Candidate> words_then_chars(const Engine& engine, Purpose purpose,
                                        const std::vector<std::string_view>& pieces,
                                        const WordHits& words) {
    return purpose == Purpose::kPanel ? candidates_for_syllables(engine, pieces, words)
                                      : to_candidates(words);
}

void append_missing(std::vector<Candidate>& list, std::vector<Candidate> extra) {
    for (auto& c : extra) {
        if (!contains_text(list, c.text)) list.push_back(std::move(c));
    }
}

std::string join(const PieceList& pieces, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += sep;
        out += pieces[i];
    }
    return out;
}

std::string_view first_char_of(std::string_view text) {
    return utf8::slice_chars(text, 0, 1);
}

std::string_view trim_apostrophes(std::string_view text) {
    while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
    return text;
}

// Letters typed as initials only. With zh, ch and sh merged, a run of consonants of any length
// is one (users type whole phrases that way); without, the short runs the pinyin rules name.
bool is_abbreviation(const Engine& engine, std::string_view input) {
    if (is_jianpin(input)) return true;
    if (!engine.fuzzy.jianpin_merge_zh_ch_sh) return false;
    std::size_t letters = 0;
    for (char c : input) {
        if (c == '\'') continue;
        if (!is_lower(c) || is_vowel(c)) return false;
        ++letters;
    }
    return letters >= 2;
}

// The initials of an abbreviation, each merged zh, ch and sh as one.
PieceList abbreviation_initials(const Engine& engine, std::string_view input) {
    PieceList out;
    if (engine.fuzzy.jianpin_merge_zh_ch_sh) {
        const auto readings = initial_readings(input, 1);
        if (!readings.empty()) {
            for (const Token& t : readings.front()) out.push_back(t.text);
            return out;
        }
    }
    for (std::size_t pos = 0; pos < input.size();) {
        const std::size_t start = pos;
        utf8::next(input, pos);
        out.push_back(input.substr(start, pos - start));
    }
    return out;
}

// An abbreviation led by zh, ch or sh: consonant letters only after the compound initial.
bool is_compound_led_abbreviation(std::string_view t) {
    if (t.size() <= 3) return false;
    auto head = t.substr(0, 2);
    if (!is_compound_initial(head)) return false;
    return std::all_of(t.begin() + 2, t.end(), [](char c) { return is_lower(c) && !is_vowel(c); });
}

std::vector<Candidate> route_compound_abbreviation(const Engine& engine, std::string_view text,
                                                   Purpose purpose) {
    std::vector<Candidate> list;
    auto cuts = segmentations_tokens(text);
    for (const auto& tokens : cuts) {
        auto words = engine.dict.query_tokens(tokens);
        list.insert(list.end(), std::make_move_iterator(words.begin()),
                    std::make_move_iterator(words.end()));
    }
    std::size_t target = 0;
    for (const auto& tokens : cuts) {
        bool has_compound = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
            return t.kind == Token::Kind::CompoundInitial;
        });
        if (!has_compound) continue;
        target = tokens.size();
        if (target >= 4 && purpose == Purpose::kPanel) {
            PieceList pieces;
            for (const auto& t : tokens) pieces.push_back(t.text);
            append_missing(list, sentence_guesses(engine, text, pieces, true));
        }
        break;
    }
    freq_sort(list);
    dedup_neighbours(list);
    drop_single_chars(purpose, list);
    sort_length_first(engine, text, target, list);
    put_exact_word_before_guesses(target, list);
    if (purpose == Purpose::kPanel) {
        append_missing(list, query_single_char_by_initial_fuzzy(engine, first_char_of(text)));
    }
    return list;
}

// With zh, ch and sh merged, every reading of the letters is searched, the most merged first; a
// reading with a compound initial matches only the syllables it begins. The most merged reading
// also offers the words of its first initials, which a partial pick commits; the others offer
// only whole words, or their short words would pass for words of the most merged reading.
std::vector<Candidate> words_of_readings(const Engine& engine, std::string_view text,
                                         const std::vector<TokenSegmentation>& readings) {
    std::vector<Candidate> list;
    std::unordered_set<std::string> seen;
    for (std::size_t r = 0; r < readings.size(); ++r) {
        const auto& reading = readings[r];
        const bool merged = std::any_of(reading.begin(), reading.end(), [](const Token& t) {
            return t.kind == Token::Kind::CompoundInitial;
        });
        for (auto& c :
             merged ? engine.dict.query_tokens(reading) : query_letters_as_initials(engine, text)) {
            // A text found again under a later reading is already on offer; the first reading's
            // own list is kept as its query gave it.
            if (r > 0 && (utf8::char_count(c.text) != reading.size() || seen.contains(c.text))) {
                continue;
            }
            seen.insert(c.text);
            list.push_back(std::move(c));
        }
    }
    return list;
}

std::vector<Candidate> route_abbreviation(const Engine& engine, std::string_view text,
                                          Purpose purpose) {
    std::vector<Candidate> list;
    PieceList initials;
    if (engine.fuzzy.jianpin_merge_zh_ch_sh) {
        const auto readings = initial_readings(text);
        list = words_of_readings(engine, text, readings);
        // The most merged reading that names a word is the one the user meant: zhw is 中文 rather
        // than a word of z, h and w, but zhrmghg can only be 中华人民共和国.
        auto meant = std::find_if(readings.begin(), readings.end(), [&](const auto& r) {
            return std::any_of(list.begin(), list.end(), [&](const Candidate& c) {
                return utf8::char_count(c.text) == r.size();
            });
        });
        if (meant == readings.end()) meant = readings.begin();
        for (const Token& t : *meant) initials.push_back(t.text);
    } else {
        list = query_jianpin_fuzzy(engine, text);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\'') initials.push_back(text.substr(i, 1));
        }
    }
    if (initials.size() > 3 && purpose == Purpose::kPanel) {
        for (auto& s : sentence_guesses(engine, text, initials, true)) {
            if (engine.blacklist.count(s.text) == 0 && !contains_text(list, s.text)) {
                list.push_back(std::move(s));
            }
        }
    }
    drop_single_chars(purpose, list);
    if (list.size() >= 2) {
        sort_abbreviation(engine, text, initials.size(), list);
        dedup_neighbours(list);
        // The words of the first initials alone come after all that spells the whole input.
        std::stable_partition(list.begin(), list.end(), [&](const Candidate& c) {
            return utf8::char_count(c.text) >= initials.size();
        });
        put_exact_word_before_guesses(initials.size(), list);
    }
    if (purpose == Purpose::kCorrection) return list;
    append_missing(list, query_single_char_by_initial_fuzzy(engine, first_char_of(text)));
    maybe_correct(engine, text, list);
    return list;
}

bool all_valid_syllables(const PieceList& pieces) {
    return std::all_of(pieces.begin(), pieces.end(),
                       [](std::string_view p) { return is_valid_syllable(p); });
}

// Whether no piece is a letter that no syllable starts with (the i of zh|i cut as z|h|i): nothing
// reads one, so a cut holding one leaves the whole input unread. Every other piece of a cut is a
// syllable.
bool all_readable(const PieceList& pieces) {
    return std::none_of(pieces.begin(), pieces.end(),
                        [](std::string_view p) { return p.size() == 1 && !starts_a_syllable(p); });
}

struct ScoredCut {
    PieceList pieces;
    bool all_valid;
    bool readable;
    std::uint32_t score;
};

// Whether `s` should replace the current best `b` while scanning the cuts in order.
bool replaces(const ScoredCut& s, const ScoredCut& b) {
    if (s.readable != b.readable) return s.readable;
    if (s.score != b.score) return s.score > b.score;
    if (s.all_valid != b.all_valid) return s.all_valid;
    if (s.pieces.size() != b.pieces.size()) return s.pieces.size() < b.pieces.size();
    return !(b.pieces.front().size() < s.pieces.front().size());
}

// Words from other readings of the input, marked as corrections.
std::vector<Candidate> alternative_words(const Engine& engine, const std::vector<ScoredCut>& cuts,
                                         std::size_t chosen, const std::vector<Candidate>& list) {
    std::vector<Candidate> taken;
    auto consider = [&](const PieceList& reading) {
        for (const auto& w : engine.dict.words_at(reading)) {
            if (taken.size() >= kMaxAlternativeWords) return;
            if (w.char_count() < 2 || contains_text(list, w.text) || contains_text(taken, w.text)) {
                continue;
            }
            Candidate c = w.candidate();
            c.pinyin = join(reading, " ");
            c.is_correction = true;
            c.is_sentence = false;
            c.is_guess = false;
            taken.push_back(std::move(c));
        }
    };
    for (std::size_t i = 0; i < cuts.size() && taken.size() < kMaxAlternativeWords; ++i) {
        const auto& pieces = cuts[i].pieces;
        if (i == chosen || !cuts[i].all_valid) continue;
        if (pieces.size() >= 3 &&
            std::string_view("aeowy").find(pieces.back()[0]) != std::string_view::npos) {
            PieceList head(pieces.begin(), pieces.end() - 1);
            if (is_valid_syllable(join(head, ""))) consider(head);
        }
        if (taken.size() < kMaxAlternativeWords) consider(pieces);
    }
    return taken;
}

// The leading pieces a sentence is decoded over; nullopt cancels the sentence step.
std::optional<PieceList> sentence_pieces(const PieceList& pieces) {
    PieceList kept;
    bool kept_letter = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string_view p = pieces[i];
        if (is_whole_syllable(p)) {
            kept.push_back(p);
            continue;
        }
        if (!is_initial(p)) break;
        if (i == 0) return std::nullopt;
        bool later_letter = false, later_syllable = false;
        for (std::size_t j = i + 1; j < pieces.size(); ++j) {
            later_letter = later_letter || is_initial(pieces[j]);
            later_syllable = later_syllable || is_whole_syllable(pieces[j]);
        }
        // A last letter alone may be the start of a syllable still being typed; zh, ch or sh
        // taken as one initial is an initial.
        if (!(later_letter || later_syllable || kept_letter || is_compound_initial(p))) break;
        kept.push_back(p);
        kept_letter = true;
    }
    return kept;
}

// Brings learned sentences for this exact input to the front, strongest first.
void apply_learned_sentences(const Engine& engine, std::string_view text, const PieceList& spieces,
                             std::vector<Candidate>& sentences) {
    auto it = engine.phrase_mappings.find(text);
    if (it == engine.phrase_mappings.end()) return;
    std::vector<std::pair<std::string, std::uint32_t>> learned;
    for (const auto& [phrase, weight] : it->second) {
        if (weight >= kMinLearnedSentenceWeight && utf8::char_count(phrase) == spieces.size() &&
            engine.freq_model.count(phrase) != 0) {
            learned.emplace_back(phrase, weight);
        }
    }
    std::stable_sort(learned.begin(), learned.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (auto l = learned.rbegin(); l != learned.rend(); ++l) {
        auto found = std::find_if(sentences.begin(), sentences.end(),
                                  [&](const Candidate& c) { return c.text == l->first; });
        Candidate c;
        if (found != sentences.end()) {
            c = std::move(*found);
            sentences.erase(found);
        } else {
            c.text = l->first;
            c.pinyin = join(spieces, " ");
            c.freq = l->second;
            c.is_primary = true;
            c.is_sentence = true;
        }
        sentences.insert(sentences.begin(), std::move(c));
    }
}

// Completes sentences that stop short of the input with the likeliest character for the rest.
void complete_sentences(const Engine& engine, std::string_view rest,
                        std::vector<Candidate>& sentences) {
    auto chars = engine.dict.query_single_char_by_initial(first_char_of(rest));
    for (auto& s : sentences) {
        const BigramsAfter after = engine.freq_model.bigrams_after(
            utf8::slice_chars(s.text, utf8::char_count(s.text) - 1, 1));
        // The first character by (pair count after the sentence's last, freq), both descending,
        // the earliest on ties: what a stable sort would put first.
        const Candidate* pick = nullptr;
        std::pair<std::uint32_t, std::uint32_t> best_key{};
        for (const Candidate& c : chars) {
            if (has_ascii_letter(c.text)) continue;
            const std::pair key{after.count(c.text), c.freq};
            if (pick == nullptr || key > best_key) {
                pick = &c;
                best_key = key;
            }
        }
        if (pick == nullptr) continue;
        s.text += pick->text;
        s.pinyin += ' ';
        s.pinyin += rest;
    }
}

std::size_t syllables_of(std::string_view pinyin) {
    return static_cast<std::size_t>(std::count(pinyin.begin(), pinyin.end(), ' ')) + 1;
}

void place_sentences(const Engine& engine, std::vector<Candidate> sentences, bool covers_all,
                     std::vector<Candidate>& list) {
    // The model's sentences after its best are the next-best readings of the same letters: they
    // follow it rather than the first word.
    std::optional<std::size_t> best_at;
    std::size_t placed_after_best = 0;
    for (std::size_t k = 0; k < sentences.size(); ++k) {
        Candidate& s = sentences[k];
        if (contains_text(list, s.text)) continue;
        if (engine.blacklist.count(s.text) != 0) {
            list.push_back(std::move(s));
            continue;
        }
        std::size_t chars = utf8::char_count(s.text);
        bool plain_of_that_length = std::any_of(list.begin(), list.end(), [&](const Candidate& c) {
            return is_plain(c) && utf8::char_count(c.text) == chars;
        });
        std::size_t p;
        // A sentence may read the letters as other syllables than the pieces: one character per
        // syllable of its own reading.
        if (k == 0 && chars == syllables_of(s.pinyin) && covers_all && !plain_of_that_length) {
            p = 0;
        } else if (k > 0 && best_at && engine.sentence_model) {
            p = *best_at + ++placed_after_best;
        } else {
            auto first_word = std::find_if(list.begin(), list.end(), [](const Candidate& c) {
                return is_plain(c) && utf8::char_count(c.text) >= 2;
            });
            p = first_word == list.end()
                    ? k
                    : static_cast<std::size_t>(first_word - list.begin()) + 1 + k;
        }
        p = std::min(p, list.size());
        if (k == 0) best_at = p;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(p), std::move(s));
    }
}

// The cut with each zh, ch and sh among the consonants that end it after its whole syllables read
// as one initial (nihaozh: ni, hao, zh; bingshoudongazh: ..., dong, a, zh); nullopt when it has
// none. A pair with a vowel after it may be a syllable still being typed, and letters parted by an
// apostrophe stay apart.
std::optional<Segmentation> with_trailing_compound_initials(const Segmentation& cut) {
    std::size_t run = cut.size();
    while (run > 0 && cut[run - 1].size() == 1 && !is_vowel(cut[run - 1][0])) --run;
    std::size_t letters = run;
    while (letters > 0 && cut[letters - 1].size() == 1) --letters;
    if (letters == 0) return std::nullopt;
    Segmentation merged(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(run));
    for (std::size_t i = run; i < cut.size(); ++i) {
        const bool adjacent = i + 1 < cut.size() && cut[i + 1].data() == cut[i].data() + 1;
        if (adjacent && is_compound_initial(std::string_view(cut[i].data(), 2))) {
            merged.push_back(std::string_view(cut[i].data(), 2));
            ++i;
        } else {
            merged.push_back(cut[i]);
        }
    }
    if (merged.size() == cut.size()) return std::nullopt;
    return merged;
}

// The cuts of the longest start of `text` into whole syllables, each followed by the rest's
// letters one by one: the reading while the last syllable is still being typed. The capped search
// for partial cuts can miss it when an early syllable reads two ways and the first leaves a letter
// no syllable starts with (qiang|u|ang for qian|guang): its cuts fill the cap.
std::vector<Segmentation> syllables_then_letters(std::string_view text) {
    for (std::size_t rest = 1; rest <= kMaxSyllableBytes && rest < text.size(); ++rest) {
        const std::string_view tail = text.substr(text.size() - rest);
        if (!std::all_of(tail.begin(), tail.end(), is_lower)) return {};
        const std::string_view head = text.substr(0, text.size() - rest);
        if (!has_segmentation(head)) continue;
        auto cuts = segmentations(head, 16);
        for (auto& cut : cuts) {
            for (std::size_t i = 0; i < tail.size(); ++i) cut.push_back(tail.substr(i, 1));
        }
        return cuts;
    }
    return {};
}

std::vector<Candidate> route_full_pinyin(const Engine& engine, std::string_view text,
                                         Purpose purpose) {
    auto cuts_raw = segmentations(text, 16);
    const bool any_whole = !cuts_raw.empty();
    for (auto& partial : segmentations_with_partial(text)) {
        if (std::find(cuts_raw.begin(), cuts_raw.end(), partial) == cuts_raw.end()) {
            cuts_raw.push_back(std::move(partial));
        }
    }
    if (!any_whole && std::none_of(cuts_raw.begin(), cuts_raw.end(), all_readable)) {
        for (auto& cut : syllables_then_letters(text)) cuts_raw.push_back(std::move(cut));
    }
    if (engine.fuzzy.jianpin_merge_zh_ch_sh) {
        // Each merged cut goes just before its letters one by one, which stay on offer where they
        // read better; on a tie the merged cut, with fewer pieces, is chosen.
        std::vector<Segmentation> with_merged;
        for (auto& cut : cuts_raw) {
            if (auto merged = with_trailing_compound_initials(cut)) {
                with_merged.push_back(std::move(*merged));
            }
            with_merged.push_back(std::move(cut));
        }
        cuts_raw = std::move(with_merged);
    }

    std::vector<Candidate> list;
    PieceList pieces;
    std::uint32_t best_score = 0;
    if (cuts_raw.empty()) {
        for (const auto& s : parse_pinyin(text))
            pieces.push_back(text.substr(s.start, s.end - s.start));
        list = words_then_chars(engine, purpose, pieces,
                                word_candidates_for_syllables(engine, text, pieces));
    } else {
        std::vector<ScoredCut> cuts;
        cuts.reserve(cuts_raw.size());
        std::size_t chosen = 0;
        // Scoring a cut lists its words; the chosen cut's are the start of the candidate list.
        std::optional<WordHits> chosen_words;
        CutScoring scoring(engine, text);
        for (auto& c : cuts_raw) {
            const bool valid = all_valid_syllables(c);
            const bool readable = valid || all_readable(c);
            ScoredCut cut{std::move(c), valid, readable, 0};
            // A cut that cannot replace the best so far even at its highest score is not scored
            // (and keeps that bound as its score): it would not change the choice nor the best
            // score.
            if (!cuts.empty()) {
                cut.score = scoring.bound(cut.pieces);
                if (!replaces(cut, cuts[chosen])) {
                    cuts.push_back(std::move(cut));
                    continue;
                }
            }
            std::optional<WordHits> words;
            cut.score = scoring.score(cut.pieces, &words);
            best_score = std::max(best_score, cut.score);
            cuts.push_back(std::move(cut));
            if (cuts.size() == 1 || replaces(cuts.back(), cuts[chosen])) {
                chosen = cuts.size() - 1;
                chosen_words = std::move(words);
            }
        }
        pieces = cuts[chosen].pieces;
        list = words_then_chars(engine, purpose, pieces,
                                chosen_words ? std::move(*chosen_words)
                                             : word_candidates_for_syllables(engine, text, pieces));
        if (pieces.size() >= 2) {
            auto alternatives = alternative_words(engine, cuts, chosen, list);
            list.insert(list.end(), std::make_move_iterator(alternatives.begin()),
                        std::make_move_iterator(alternatives.end()));
        }
    }

    // Initials typed before the first whole syllable: read the input's first letters as an
    // abbreviation too.
    auto first_whole = std::find_if(pieces.begin(), pieces.end(), is_whole_syllable);
    if (first_whole != pieces.end() && first_whole != pieces.begin() &&
        std::any_of(pieces.begin(), first_whole,
                    [](std::string_view p) { return !is_valid_syllable(p); })) {
        std::string initials;
        for (auto p : pieces) initials += first_char_of(p);
        if (initials.size() >= 2) {
            auto words = query_jianpin_fuzzy(engine, initials);
            list.insert(list.end(), std::make_move_iterator(words.begin()),
                        std::make_move_iterator(words.end()));
        }
    }

    drop_single_chars(purpose, list);
    if (list.size() >= 2) {
        sort_main(engine, text, pieces, best_score, list);
        dedup_neighbours(list);
    }

    if (purpose == Purpose::kPanel && !pieces.empty()) {
        auto spieces = sentence_pieces(pieces);
        // A leading one-letter syllable (a, e, o) cancels the decoder's sentence; the model reads
        // it as the syllable it is.
        if (!spieces && engine.sentence_model && all_valid_syllables(pieces)) spieces = pieces;
        if (spieces && spieces->size() > 2) {
            bool any_letter = std::any_of(spieces->begin(), spieces->end(), is_initial);
            auto sentences = sentence_guesses(engine, text, *spieces, any_letter);
            apply_learned_sentences(engine, text, *spieces, sentences);
            bool covers_all = spieces->size() == pieces.size();
            if (!covers_all) {
                PieceList rest_pieces(pieces.begin() + static_cast<std::ptrdiff_t>(spieces->size()),
                                      pieces.end());
                complete_sentences(engine, join(rest_pieces, ""), sentences);
            }
            place_sentences(engine, std::move(sentences), covers_all, list);
        }
    }

    if (purpose == Purpose::kPanel) maybe_correct(engine, text, list);
    return list;
}

// The greedy cut the services fall back on, with zh, ch and sh typed after its syllables as one
// initial where they are merged.
std::vector<Span> fallback_spans(const Engine& engine, std::string_view input) {
    auto spans = parse_pinyin(input);
    if (!engine.fuzzy.jianpin_merge_zh_ch_sh) return spans;
    PieceList pieces;
    for (const Span& s : spans) pieces.push_back(input.substr(s.start, s.end - s.start));
    auto merged = with_trailing_compound_initials(pieces);
    return merged ? locate_pieces(input, *merged) : spans;
}

// The syllables the services report, as spans of the input.
std::vector<Span> service_spans(const Engine& engine, std::string_view input) {
    auto best = best_segmentation(engine, input);
    if (best.empty()) return fallback_spans(engine, input);
    PieceList pieces(best.begin(), best.end());
    return locate_pieces(input, pieces);
}

}  // namespace

std::vector<Candidate> process_inner(const Engine& engine, std::string_view input,
                                     Purpose purpose) {
    if (input.empty()) return {};
    // With zh, ch and sh merged, the abbreviation route reads them wherever they stand, so the
    // route led by them is not needed.
    const bool merged = engine.fuzzy.jianpin_merge_zh_ch_sh;
    if (merged && is_abbreviation(engine, input)) return route_abbreviation(engine, input, purpose);
    std::string_view t = trim_apostrophes(input);
    if (is_compound_led_abbreviation(t)) return route_compound_abbreviation(engine, input, purpose);
    if (is_jianpin(input)) return route_abbreviation(engine, input, purpose);
    return route_full_pinyin(engine, input, purpose);
}

std::size_t syllable_count(const Engine& engine, std::string_view input) {
    if (input.empty()) return 0;
    if (is_abbreviation(engine, input)) return abbreviation_initials(engine, input).size();
    auto best = best_segmentation(engine, input);
    return best.empty() ? fallback_spans(engine, input).size() : best.size();
}

bool is_complete_pinyin(const Engine& engine, std::string_view input) {
    if (input.empty() || is_abbreviation(engine, input)) return false;
    auto best = best_segmentation(engine, input);
    return !best.empty() && is_valid_syllable(best.back());
}

std::size_t syllable_prefix_len(const Engine& engine, std::string_view input, std::size_t count) {
    if (input.empty() || count == 0) return 0;
    if (is_abbreviation(engine, input)) {
        const PieceList initials = abbreviation_initials(engine, input);
        if (count >= initials.size()) return input.size();
        return static_cast<std::size_t>(initials[count - 1].data() - input.data()) +
               initials[count - 1].size();
    }
    auto spans = service_spans(engine, input);
    if (count >= spans.size()) return input.size();
    return spans[count - 1].end;
}

namespace {

bool same_letter(char typed, char spelled) {
    // v is how ü is typed, and u is how it is written after j, q and x.
    return typed == spelled || (typed == 'v' && spelled == 'u') || (typed == 'u' && spelled == 'v');
}

// Spells `syllables[i..]` from `pos` on, each syllable typed in full or cut short; the end of the
// longest way found first, or nullopt. `failed` remembers (syllable, position) pairs that lead
// nowhere.
std::optional<std::size_t> spell_from(const Engine& engine, std::string_view input,
                                      const std::vector<std::string_view>& syllables, std::size_t i,
                                      std::size_t pos, std::vector<char>& failed) {
    const std::size_t before_marks = pos;
    while (pos < input.size() && input[pos] == '\'') ++pos;
    // Apostrophes between the reading and more letters go with the reading; those that end the
    // input are the user's own text.
    if (pos == input.size()) {
        if (i == 0) return std::nullopt;
        return before_marks;
    }
    if (i == syllables.size()) return pos;
    const std::size_t slot = i * (input.size() + 1) + pos;
    if (failed[slot]) return std::nullopt;
    // The reading as written, then the fuzzy spellings that the settings accept for it.
    std::vector<std::string> spellings{std::string(syllables[i])};
    if (engine.fuzzy.is_active()) {
        for (auto& variant : engine.fuzzy.expand_syllable(syllables[i])) {
            if (variant != spellings.front()) spellings.push_back(std::move(variant));
        }
    }
    for (const std::string& spelling : spellings) {
        std::size_t typed = 0;
        while (typed < spelling.size() && pos + typed < input.size() &&
               same_letter(input[pos + typed], spelling[typed])) {
            ++typed;
        }
        for (; typed > 0; --typed) {
            if (auto end = spell_from(engine, input, syllables, i + 1, pos + typed, failed)) {
                return end;
            }
        }
    }
    failed[slot] = 1;
    return std::nullopt;
}

}  // namespace

std::size_t reading_prefix_len(const Engine& engine, std::string_view input,
                               std::string_view pinyin) {
    std::vector<std::string_view> syllables;
    for (std::size_t pos = 0; pos < pinyin.size();) {
        std::size_t space = pinyin.find(' ', pos);
        if (space == std::string_view::npos) space = pinyin.size();
        if (space > pos) syllables.push_back(pinyin.substr(pos, space - pos));
        pos = space + 1;
    }
    if (input.empty() || syllables.empty()) return 0;
    // Every syllable before the end spells at least one letter, so no more than the input's
    // length of them are ever looked at.
    if (syllables.size() > input.size()) syllables.resize(input.size() + 1);
    std::vector<char> failed(syllables.size() * (input.size() + 1), 0);
    return spell_from(engine, input, syllables, 0, 0, failed).value_or(0);
}

std::vector<std::string> syllable_segmentation(const Engine& engine, std::string_view input) {
    if (input.empty()) return {};
    std::vector<std::string> out;
    if (is_abbreviation(engine, input)) {
        for (std::string_view initial : abbreviation_initials(engine, input)) {
            out.emplace_back(initial);
        }
        return out;
    }
    auto best = best_segmentation(engine, input);
    if (!best.empty()) return best;
    for (const auto& s : fallback_spans(engine, input))
        out.emplace_back(input.substr(s.start, s.end - s.start));
    return out;
}

void clear_context(Engine& engine) {
    engine.context.clear();
}

}  // namespace tavo::core
