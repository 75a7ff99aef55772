#include "engine/learning.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/embedding.h"
#include "engine/query.h"
#include "engine/sentence.h"
#include "lexicon/char_freq.h"
#include "lexicon/pinyin.h"
#include "text/text_util.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

// Longest word a split tries, in syllables.
constexpr std::size_t kMaxSplitWord = 4;
// Pair weight between the words of a split phrase: a split is stronger evidence than one pair
// of separate commits.
constexpr std::int32_t kSplitPairWeight = 3;
// Phrases of these lengths (in characters) are remembered for the input they were typed with.
constexpr std::size_t kMinPhraseChars = 3;
constexpr std::size_t kMaxPhraseChars = 8;
// Longer texts never become user words by commit.
constexpr std::size_t kMaxSolidifyChars = 8;
// Most characters of a taught word that its announcement repeats.
constexpr std::size_t kMaxAnnouncedChars = 16;

// A caller's reading counts only when it holds more than white space.
std::optional<std::string_view> given_reading(std::optional<std::string_view> pinyin) {
    if (!pinyin) return std::nullopt;
    const std::string_view trimmed = trim_unicode(*pinyin);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

void append_context(Engine& engine, std::string_view text) {
    auto& context = engine.context;
    context.emplace_back(text);
    if (context.size() > kContextCapacity) {
        context.erase(context.begin(), context.begin() + static_cast<std::ptrdiff_t>(
                                                             context.size() - kContextCapacity));
    }
}

// Puts a user word into the working lexicon under `reading` only, as a primary reading. Its old
// entries go first, so the freq is the character estimate, never an old lexicon freq.
void enter_user_word(Engine& engine, std::string_view text, std::string_view reading) {
    engine.dict.remove_by_text(text);
    const std::uint32_t freq = std::max<std::uint32_t>(compute_freq(text), 1);
    engine.dict.insert(reading, text, freq, true);
}

void make_user_word(Engine& engine, std::string_view text, std::string_view reading) {
    engine.user_words.put(text, reading);
    enter_user_word(engine, text, reading);
}

bool all_valid(std::span<const std::string_view> run) {
    return std::all_of(run.begin(), run.end(), is_valid_syllable);
}

std::vector<Candidate> query_run(const Engine& engine, std::span<const std::string_view> run) {
    return engine.dict.query(std::vector<std::string_view>(run.begin(), run.end()));
}

// Whether the lexicon cuts the syllables into at least two words: greedy from the left, the
// longest run (2 to 4 syllables) that names lexicon words, bounded by the decoder's sentence.
bool splits_into_words(const Engine& engine, const std::vector<std::string_view>& syllables) {
    std::string raw;
    for (std::string_view s : syllables) raw.append(s);
    const auto sentence = decode_sentence(engine, raw, syllables, false);
    // Runs may not reach past the decoder's sentence, when there is one.
    const std::size_t limit = sentence.empty() ? std::numeric_limits<std::size_t>::max()
                                               : utf8::char_count(sentence.front().text);

    const std::span<const std::string_view> all(syllables);
    // Counting stops at the second piece: only "two or more" matters.
    std::size_t pieces = 0;
    for (std::size_t s = 0; s < all.size() && pieces < 2; ++pieces) {
        std::size_t taken = 1;
        for (std::size_t len = std::min(kMaxSplitWord, all.size() - s); len >= 2; --len) {
            const auto run = all.subspan(s, len);
            if (s + len <= limit && all_valid(run) && !query_run(engine, run).empty()) {
                taken = len;
                break;
            }
        }
        s += taken;
    }
    return pieces >= 2;
}

// Cuts the committed text itself along its syllables: a run of 2 to 4 syllables whose lexicon
// words include the matching characters is one word, anything else a single character.
std::vector<std::string_view> split_text(const Engine& engine, std::string_view text,
                                         const std::vector<std::string_view>& syllables) {
    // Byte offset of every character, and of the end.
    std::vector<std::size_t> offsets{0};
    for (std::size_t pos = 0; pos < text.size();) {
        utf8::next(text, pos);
        offsets.push_back(pos);
    }
    const std::size_t chars = offsets.size() - 1;
    const auto slice = [&](std::size_t c, std::size_t len) {
        return text.substr(offsets[c], offsets[c + len] - offsets[c]);
    };

    const std::span<const std::string_view> all(syllables);
    std::vector<std::string_view> words;
    std::size_t s = 0;
    std::size_t c = 0;
    while (c < chars && s < all.size()) {
        std::size_t taken = 1;
        for (std::size_t len = std::min(kMaxSplitWord, all.size() - s); len >= 2; --len) {
            const auto run = all.subspan(s, len);
            if (c + len > chars || !all_valid(run)) continue;
            const auto found = query_run(engine, run);
            if (std::any_of(found.begin(), found.end(),
                            [&](const Candidate& cand) { return cand.text == slice(c, len); })) {
                taken = len;
                break;
            }
        }
        words.push_back(slice(c, taken));
        s += taken;
        c += taken;
    }
    return words;
}

// A new phrase of three or more syllables: learn the words it is made of and the pairs between
// them, so that the next time each word is found on its own.
void learn_phrase_words(Engine& engine, std::string_view text,
                        const std::vector<std::string_view>& syllables, bool update_context) {
    if (!splits_into_words(engine, syllables)) return;
    const auto words = split_text(engine, text, syllables);
    if (words.size() < 2) return;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            engine.freq_model.record_bigram_weighted(words[i - 1], words[i], kSplitPairWeight);
        engine.freq_model.record(words[i]);
    }
    if (update_context) append_context(engine, words.back());
}

void remember_phrase(Engine& engine, std::string_view input, std::string_view text) {
    std::uint32_t weight = compute_freq(text);
    if (const std::uint64_t k = engine.freq_model.count(text); k != 0) {
        weight = std::max(weight, static_cast<std::uint32_t>(
                                      std::min<std::uint64_t>(1000 * k + 1000, Dict::kMaxFreq)));
    }
    weight = std::max<std::uint32_t>(weight, 1);
    auto& list = engine.phrase_mappings[std::string(input)];
    auto same =
        std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == text; });
    if (same != list.end()) {
        same->second = weight;
    } else {
        list.emplace_back(text, weight);
    }
    // Emptied rather than trimmed: nothing tells which inputs still matter.
    if (engine.phrase_mappings.size() > kMaxPhraseMappingInputs) engine.phrase_mappings.clear();
}

// The reading a single committed character was typed with: the caller's, else the first
// syllable of the typed letters.
std::optional<std::string_view> character_reading(std::string_view input,
                                                  std::optional<std::string_view> given) {
    if (given) return given;
    if (input.empty()) return std::nullopt;
    const auto cuts = segmentations(input, 4);
    if (cuts.empty() || cuts.front().empty()) return std::nullopt;
    return cuts.front().front();
}

// What a text of two or more characters without Latin letters teaches beyond its counts.
void learn_long_text(Engine& engine, std::string_view input, std::string_view text,
                     std::optional<std::string_view> given, bool update_context, bool solidify) {
    std::string reading = given ? normalize_pinyin_for_storage(*given) : std::string();
    if (reading.empty()) reading = engine.dict.find_pinyin(text).value_or(std::string());
    if (reading.empty()) {
        // A user word that lost its lexicon entries comes back under its own reading.
        if (const std::string* own = engine.user_words.reading_of(text)) {
            engine.user_words.queue_write(text);
            enter_user_word(engine, text, *own);
        }
        return;
    }

    const auto syllables = split_unicode_space(reading);
    const bool known = [&] {
        const auto found = engine.dict.query(syllables);
        return std::any_of(found.begin(), found.end(),
                           [&](const Candidate& c) { return c.text == text; });
    }();
    if (syllables.size() < 3 || known) {
        if (!engine.dict.find_freq(reading, text)) make_user_word(engine, text, reading);
        return;
    }

    learn_phrase_words(engine, text, syllables, update_context);

    const std::size_t chars = utf8::char_count(text);
    if (!input.empty() && chars >= kMinPhraseChars && chars <= kMaxPhraseChars) {
        remember_phrase(engine, input, text);
    }
    const std::uint32_t typed = input.empty() ? 0 : engine.input_mappings.count(input, text);
    const std::uint32_t threshold = engine.auto_solidify_threshold;
    if (chars <= kMaxSolidifyChars && (solidify || (threshold >= 1 && typed >= threshold))) {
        make_user_word(engine, text, reading);
    }
}

// Counts `text` after the latest context entry and makes it the newest one.
void continue_context(Engine& engine, std::string_view text) {
    if (!engine.context.empty()) engine.freq_model.record_bigram(engine.context.back(), text);
    append_context(engine, text);
}

// 7/8 of a count rounded to nearest, never below 1; in 64 bits so that no count wraps.
std::uint32_t scale_down(std::uint32_t count) {
    const std::uint64_t scaled = (std::uint64_t{count} * 7 + 4) / 8;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(scaled, 1));
}

}  // namespace

void commit_internal(Engine& engine, std::string_view input, std::string_view text,
                     std::optional<std::string_view> pinyin, bool update_context, bool solidify) {
    // A control character would break every text the learned data is exported as; no typed text
    // is anywhere near the length limit.
    if (unfit_for_word(text) || (pinyin && unfit_for_word(*pinyin))) return;
    engine.freq_model.record(text);

    // Committing a text undoes an earlier removal, on disk at once so that it survives a crash.
    engine.blacklist.erase(std::string(text));
    if (engine.storage) (void)engine.storage->remove_from_blacklist(text);

    const auto given = given_reading(pinyin);
    const std::size_t chars = utf8::char_count(text);
    if (chars == 1) {
        if (const auto reading = character_reading(input, given)) {
            engine.freq_model.record_pinyin(text, *reading);
        }
    }
    if (!input.empty() && engine.input_mapping_enabled) engine.input_mappings.add(input, text);

    if (chars >= 2 && !has_ascii_letter(text)) {
        learn_long_text(engine, input, text, given, update_context, solidify);
    }

    engine.dirty = true;
    if (update_context) continue_context(engine, text);
}

void commit(Engine& engine, std::string_view input, std::string_view text,
            std::optional<std::string_view> pinyin, bool update_context) {
    commit_with_solidify(engine, input, text, pinyin, update_context, false);
}

void commit_with_solidify(Engine& engine, std::string_view input, std::string_view text,
                          std::optional<std::string_view> pinyin, bool update_context,
                          bool solidify) {
    commit_internal(engine, input, text, pinyin, update_context, solidify);
    // The new context changes which shown candidates are similar to it.
    notify_embedding_update(engine);
}

void learn(Engine& engine, std::string_view text, std::string_view pinyin) {
    const std::size_t chars = utf8::char_count(text);
    if (chars < 2 || has_ascii_letter(text)) return;
    if (unfit_for_word(text) || unfit_for_word(pinyin)) {
        std::fputs(
            "[learn] not learned: the text or reading holds a control character or is too long\n",
            stderr);
        return;
    }
    if (chars > 3) {
        // The word is echoed only up to a length, so a pasted megabyte is no megabyte of log.
        std::string shown(utf8::slice_chars(text, 0, kMaxAnnouncedChars));
        if (chars > kMaxAnnouncedChars) shown += "…";
        const std::string line =
            "[learn] 用户手动造词「" + shown + "」(" + std::to_string(chars) +
            "字)将整体固化。如需学习词间搭配，建议用连续输入让系统自动拆词。\n";
        std::fputs(line.c_str(), stderr);
    }
    const std::string reading = normalize_pinyin_for_storage(pinyin);
    if (trim_unicode(reading).empty()) return;

    make_user_word(engine, text, reading);
    engine.freq_model.record(text);
    // Taken off the blacklist in memory only; the stored row goes with the next commit of it.
    engine.blacklist.erase(std::string(text));
    engine.dirty = true;
    continue_context(engine, text);
}

void recompute_modulators(Engine& engine) {
    FreqModel& model = engine.freq_model;
    std::uint64_t largest = 0;
    for (const auto& [prev, nexts] : model.bigrams()) {
        for (const auto& [next, count] : nexts) largest = std::max<std::uint64_t>(largest, count);
    }
    // 4 × ⌊log2(largest + 1)⌋ + 8, which is 8 without pairs: grows with the logarithm of the
    // strongest pair, so that heavy habits do not drown the rest.
    engine.bigram_cap = 4 * (static_cast<std::int32_t>(std::bit_width(largest + 1)) - 1) + 8;

    for (auto& [text, count] : model.counts) count = scale_down(count);
    for (auto& [key, count] : model.pinyin_counts) count = scale_down(count);
    model.dirty = true;

    engine.input_mappings.rescale(scale_down);
    engine.stored.scaled(scale_down);
    engine.dirty = true;
}

}  // namespace tavo::core
