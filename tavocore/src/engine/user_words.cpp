/*
 * Keeps user words' readings in memory together with the rows a flush must write or delete. put,
 * queue_write, erase and erase_all keep each text in at most one pending set, so the latest call
 * for a text decides its row. load fills memory from the table without queuing anything, and reset
 * drops everything before a reread.
 */
#include "engine/user_words.h"

namespace tavo::core {

const std::string* UserWords::reading_of(std::string_view text) const {
    const auto it = readings_.find(text);
    return it == readings_.end() ? nullptr : &it->second;
}

void UserWords::put(std::string_view text, std::string_view reading) {
    readings_.insert_or_assign(std::string(text), std::string(reading));
    remember(text);
    queue_write(text);
}

void UserWords::remember(std::string_view text) {
    lengths_ |= length_bit(text.size());
    // When the filter has no room for the current word count, it is resized to that count and
    // refilled from every stored text.
    if (texts_.has_room_for(readings_.size())) {
        texts_.set(text);
        return;
    }
    texts_.resize(readings_.size());
    for (const auto& [word, reading] : readings_) texts_.set(word);
}

void UserWords::queue_write(std::string_view text) {
    if (auto it = pending_deletes_.find(text); it != pending_deletes_.end()) {
        pending_deletes_.erase(it);
    }
    pending_upserts_.emplace(text);
}

bool UserWords::erase(std::string_view text) {
    const auto it = readings_.find(text);
    if (it == readings_.end()) return false;
    if (auto up = pending_upserts_.find(text); up != pending_upserts_.end()) {
        pending_upserts_.erase(up);
    }
    // The extracted node's key moves into the pending deletions without copying the text.
    pending_deletes_.insert(std::move(readings_.extract(it).key()));
    return true;
}

void UserWords::erase_all() {
    for (const auto& [text, reading] : readings_) {
        if (auto up = pending_upserts_.find(text); up != pending_upserts_.end()) {
            pending_upserts_.erase(up);
        }
        pending_deletes_.insert(text);
    }
    readings_.clear();
    // With no words left, lengths_ at zero makes contains return false before any filter check or
    // hash lookup.
    lengths_ = 0;
    texts_.resize(0);
}

void UserWords::load(std::string text, std::string reading) {
    const auto it = readings_.insert_or_assign(std::move(text), std::move(reading)).first;
    remember(it->first);
}

void UserWords::reset() {
    readings_.clear();
    lengths_ = 0;
    texts_.resize(0);
    pending_upserts_.clear();
    pending_deletes_.clear();
}

}  // namespace tavo::core
