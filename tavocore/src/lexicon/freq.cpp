#include "lexicon/freq.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace tavo::core {
namespace {

constexpr std::uint64_t kMaxAge = 40;
constexpr std::uint32_t kRefreshGain = 1000;

struct WordClass {
    std::string_view token;
    std::string_view members[13];
};

// Pairs after these words are pooled so that what follows one pronoun, degree word or auxiliary
// informs its whole class.
constexpr std::array<WordClass, 3> kClasses{{
    {"PRON", {"我", "你", "他", "她", "它", "我们", "你们", "他们", "她们", "它们", "咱们"}},
    {"DEGREE",
     {"很", "挺", "蛮", "最", "更", "太", "好", "非常", "特别", "相当", "十分", "极其", "比较"}},
    {"AUX", {"能", "会", "要", "想", "敢", "肯", "可以", "应该", "需要"}},
}};

using MemberEntry = std::pair<std::string_view, std::string_view>;  // member, class token

// Ages the entry to `now` and adds one use; the score saturates instead of wrapping.
void refresh(RecentEntry& entry, std::uint64_t now) {
    const std::uint64_t score = std::uint64_t{decayed_score(entry, now)} + kRefreshGain;
    entry.score = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(score, std::numeric_limits<std::uint32_t>::max()));
    entry.last = now;
}

}  // namespace

std::uint32_t decayed_score(const RecentEntry& entry, std::uint64_t now) {
    const std::uint64_t age = now > entry.last ? now - entry.last : 0;
    if (age > kMaxAge) return 0;
    std::uint64_t score = entry.score;
    for (std::uint64_t step = 0; step < age && score != 0; ++step) score = score * 17 / 20;
    return static_cast<std::uint32_t>(score);
}

std::string_view equiv_prev(std::string_view prev) {
    // The scorer and the decoder ask this for every pair they look at, so members are found by
    // halves in one sorted table rather than class by class.
    static const auto kMembers = [] {
        std::vector<MemberEntry> members;
        for (const auto& word_class : kClasses) {
            for (std::string_view member : word_class.members) {
                if (!member.empty()) members.emplace_back(member, word_class.token);
            }
        }
        std::ranges::sort(members);
        return members;
    }();
    const auto it = std::ranges::lower_bound(kMembers, prev, {}, &MemberEntry::first);
    return it != kMembers.end() && it->first == prev ? it->second : prev;
}

void FreqModel::record(std::string_view text) {
    auto it = counts.find_or_add(text);
    ++it->second;
    const bool live_current = live_.current(recency, tick);
    ++tick;
    // A new record starts at 0, which ages to 0 at any tick.
    const auto entry = recency.find_or_add(text);
    refresh(entry->second, tick);
    if (live_current) live_.refreshed(entry->first, entry->second, recency, tick);
    dirty = true;
}

void FreqModel::record_pinyin(std::string_view text, std::string_view reading) {
    const std::pair<std::string_view, std::string_view> key{text, reading};
    auto it = pinyin_counts.find_or_add(key);
    ++it->second;
    ++pinyin_tick;
    refresh(pinyin_recency.find_or_add(key)->second, pinyin_tick);
    dirty = true;
}

void FreqModel::record_bigram(std::string_view prev, std::string_view next) {
    record_bigram_weighted(prev, next, 1);
}

void FreqModel::record_bigram_weighted(std::string_view prev, std::string_view next,
                                       std::int32_t weight) {
    if (prev.empty() || next.empty() || weight == 0) return;
    const bool filters_current = filters_.version == bigrams_version();
    BigramMap& bigrams = change_bigrams();
    auto outer = bigrams.find(equiv_prev(prev));
    if (outer == bigrams.end())
        outer = bigrams.emplace(std::string(equiv_prev(prev)), CountMap{}).first;
    auto inner = outer->second.try_emplace(std::string(next), 0).first;
    // Counts are unsigned 32-bit and wrap, so a negative weight subtracts.
    inner->second += static_cast<std::uint32_t>(weight);
    dirty = true;
    // A commit adds a pair or two: the filters take them rather than being found again.
    if (filters_current && filters_.nexts.has_room_for(filters_.held + 1)) {
        filters_.prevs.set(outer->first);
        filters_.nexts.set(next);
        ++filters_.held;
        filters_.version = bigrams_version();
    }
}

void FreqModel::forget(std::string_view text) {
    if (auto it = counts.find(text); it != counts.end()) counts.erase(it);
    if (auto it = recency.find(text); it != recency.end()) recency.erase(it);
    dirty = true;
}

std::vector<std::pair<std::string, std::uint32_t>> FreqModel::counts_snapshot() const {
    return {counts.begin(), counts.end()};
}

std::uint32_t FreqModel::count(std::string_view text) const {
    const auto it = counts.find(text);
    return it == counts.end() ? 0 : it->second;
}

std::uint32_t FreqModel::pinyin_count(std::string_view text, std::string_view reading) const {
    const auto it = pinyin_counts.find(std::pair{text, reading});
    return it == pinyin_counts.end() ? 0 : it->second;
}

std::uint32_t BigramsAfter::count(std::string_view next) const {
    if (exact != nullptr) {
        if (const auto it = exact->find(next); it != exact->end()) return it->second;
    }
    if (pooled != nullptr) {
        if (const auto it = pooled->find(next); it != pooled->end()) {
            return pooled_share(it->second);
        }
    }
    return 0;
}

BigramsAfter FreqModel::bigrams_after(std::string_view prev) const {
    if (bigrams_.empty()) return {};
    const TextFilter& prevs = pair_filters().prevs;
    const auto find = [&](std::string_view key) -> const CountMap* {
        // A text with no pairs after it reads as one without an entry: every count is 0.
        if (!prevs.may_hold(key)) return nullptr;
        const auto it = bigrams_.find(key);
        return it == bigrams_.end() ? nullptr : &it->second;
    };
    const std::string_view key = equiv_prev(prev);
    return {find(prev), key == prev ? nullptr : find(key)};
}

const FreqModel::PairFilters& FreqModel::refill_pair_filters() const {
    std::size_t pairs = 0;
    for (const auto& [prev, nexts] : bigrams_) pairs += nexts.size();
    filters_.prevs.resize(pairs);
    filters_.nexts.resize(pairs);
    for (const auto& [prev, nexts] : bigrams_) {
        if (!nexts.empty()) filters_.prevs.set(prev);
        for (const auto& [text, count] : nexts) filters_.nexts.set(text);
    }
    filters_.held = pairs;
    filters_.version = bigrams_version();
    return filters_;
}

namespace {

// Whether a record may read above 0 at `now`: refreshed at most kMaxAge ticks before it, or after
// it, as a record set by hand may be.
bool may_be_live(const RecentEntry& entry, std::uint64_t now) {
    return entry.last >= now || now - entry.last <= kMaxAge;
}

}  // namespace

std::size_t FreqModel::LiveRecency::mark_of(std::string_view text) {
    // The last two bytes and the size: cheaper than a hash of the whole text, and enough to tell
    // apart the few dozen texts held.
    std::uint32_t key = static_cast<std::uint32_t>(text.size());
    for (std::size_t i = text.size() - std::min<std::size_t>(text.size(), 2); i < text.size(); ++i)
        key = key << 8 | static_cast<unsigned char>(text[i]);
    return (key * 0x9E3779B1u) >> 24;
}

void FreqModel::LiveRecency::mark_all() {
    marks_.fill(0);
    for (const auto& [text, entry] : entries_) {
        const std::size_t mark = mark_of(text);
        marks_[mark / 64] |= std::uint64_t{1} << (mark % 64);
    }
}

std::uint32_t FreqModel::LiveRecency::score_of(std::string_view text, std::uint64_t now) const {
    const std::size_t mark = mark_of(text);
    if ((marks_[mark / 64] >> (mark % 64) & 1) == 0) return 0;
    for (const auto& [held, entry] : entries_) {
        if (held == text) return decayed_score(entry, now);
    }
    return 0;
}

void FreqModel::LiveRecency::refill(const RecencyTable& table, std::uint64_t now) {
    entries_.clear();
    for (const auto& [text, entry] : table.map()) {
        if (may_be_live(entry, now)) entries_.emplace_back(text, entry);
    }
    mark_all();
    version_ = table.version();
    tick_ = now;
}

void FreqModel::LiveRecency::refreshed(std::string_view text, const RecentEntry& entry,
                                       const RecencyTable& table, std::uint64_t now) {
    std::erase_if(entries_, [&](const auto& held) {
        return held.first == text || !may_be_live(held.second, now);
    });
    entries_.emplace_back(text, entry);
    mark_all();
    version_ = table.version();
    tick_ = now;
}

std::uint32_t FreqModel::pinyin_recent_score(std::string_view text,
                                             std::string_view reading) const {
    const auto it = pinyin_recency.find(std::pair{text, reading});
    return it == pinyin_recency.end() ? 0 : decayed_score(it->second, pinyin_tick);
}

}  // namespace tavo::core
