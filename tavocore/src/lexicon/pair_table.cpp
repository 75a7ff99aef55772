/*
 * Gathers the following-text counts of every entry of `columns` into one flat table, a row per
 * distinct following text and a column per entry, so one lookup of a text gives its count after
 * each column. rows_ maps each text to its row number, kept in its entry's freq, and counts_ holds
 * the rows back to back.
 */
#include "lexicon/pair_table.h"

namespace tavo::core {

PairTable::PairTable(std::span<const BigramsAfter> columns) : columns_(columns.size()) {
    // Room for every text at once: the table never grows while it fills.
    std::size_t texts = 0;
    for (const BigramsAfter& pairs : columns) {
        if (pairs.exact != nullptr) texts += pairs.exact->size();
        if (pairs.pooled != nullptr) texts += pairs.pooled->size();
    }
    rows_.reserve(texts);
    counts_.reserve(texts * columns_);
    const auto row_of = [&](const std::string& next) -> std::uint32_t* {
        const std::size_t before = rows_.size();
        TextTable::Entry& entry = rows_.find_or_add(next, [&] { return std::string_view(next); });
        if (rows_.size() != before) {
            // With 3 columns and 2 rows already, counts_ holds 6 counts and the new text becomes
            // row 2, at counts 6 to 8.
            entry.freq = static_cast<std::uint32_t>(counts_.size() / columns_);
            counts_.resize(counts_.size() + columns_, 0);
        }
        return counts_.data() + std::size_t{entry.freq} * columns_;
    };
    for (std::size_t column = 0; column < columns_; ++column) {
        const BigramsAfter& pairs = columns[column];
        // The pooled counts first, so that an exact count, zero included, replaces them.
        if (pairs.pooled != nullptr) {
            for (const auto& [next, count] : *pairs.pooled) {
                row_of(next)[column] = BigramsAfter::pooled_share(count);
            }
        }
        if (pairs.exact != nullptr) {
            for (const auto& [next, count] : *pairs.exact) row_of(next)[column] = count;
        }
    }
}

// Null for a text that no column has; any cell that no column set reads zero.
const std::uint32_t* PairTable::counts(std::string_view next) const {
    const TextTable::Entry* entry = rows_.find(next);
    return entry == nullptr ? nullptr : counts_.data() + std::size_t{entry->freq} * columns_;
}

}  // namespace tavo::core
