#pragma once
// Ordered maps keyed by text with a filter of their texts in front. The candidate orderings and
// the decoder ask about hundreds of texts per keystroke, nearly all of them never learned: the
// filter turns those away without a walk down the tree. Every way a key can get in passes the
// filter, so it never turns away a key that is there; erased keys may leave their bits behind.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo::core {

// A number that tells one state of what it guards from every other: it changes with every change
// made, and a copy gets a number of its own, so that a structure derived from one state is never
// taken for another's.
class Version {
  public:
    Version() : value_(next()) {}
    Version(const Version&) : value_(next()) {}
    Version& operator=(const Version&) {
        value_ = next();
        return *this;
    }
    void bump() { value_ = next(); }
    std::uint64_t value() const { return value_; }

  private:
    static std::uint64_t next();
    std::uint64_t value_;
};

// A set of texts that may answer "maybe" for a text it does not hold, never "no" for one it does.
class TextFilter {
  public:
    bool may_hold(std::string_view text) const { return !bits_.empty() && bits_hold(text); }
    // Whether `count` texts fit without letting too many others through.
    bool has_room_for(std::size_t count) const { return count * kBitsPerText <= bits_.size() * 64; }
    // Empties the filter, with room for `count` texts.
    void resize(std::size_t count);
    void set(std::string_view text);

  private:
    bool bits_hold(std::string_view text) const;

    // With two bits set per text, about 3 % of the texts it does not hold still get through.
    static constexpr std::size_t kBitsPerText = 16;
    std::vector<std::uint64_t> bits_;  // empty: holds nothing
};

// The text a key is filtered by: the key itself, or the first of a pair.
struct WholeKeyText {
    std::string_view operator()(std::string_view key) const { return key; }
};
struct FirstKeyText {
    template <class A, class B>
    std::string_view operator()(const std::pair<A, B>& key) const {
        return key.first;
    }
};

template <class Map, class KeyText>
class FilteredMap {
  public:
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    FilteredMap() = default;
    FilteredMap& operator=(Map map) {
        version_.bump();
        map_ = std::move(map);
        refill();
        return *this;
    }

    const Map& map() const { return map_; }
    bool empty() const { return map_.empty(); }
    std::size_t size() const { return map_.size(); }
    // Moves on with every call that may change the map (every non-const one), so that what is
    // derived from it can tell that it must be found again.
    std::uint64_t version() const { return version_.value(); }
    // Iterators change values, never keys.
    iterator begin() {
        version_.bump();
        return map_.begin();
    }
    iterator end() {
        version_.bump();
        return map_.end();
    }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }

    template <class K>
    const_iterator find(const K& key) const {
        return filter_.may_hold(KeyText{}(key)) ? map_.find(key) : map_.end();
    }
    template <class K>
    bool contains(const K& key) const {
        return find(key) != map_.end();
    }
    template <class K>
    iterator lower_bound(const K& key) {
        version_.bump();
        return map_.lower_bound(key);
    }

    // The entry of `key`, made with a value-initialised value if there is none.
    template <class K>
    iterator find_or_add(const K& key) {
        version_.bump();
        const auto [it, added] = map_.try_emplace(key_type(key));
        if (added) {
            if (filter_.has_room_for(map_.size())) {
                filter_.set(KeyText{}(it->first));
            } else {
                refill();
            }
        }
        return it;
    }
    template <class K>
    void insert_or_assign(const K& key, mapped_type value) {
        find_or_add(key)->second = std::move(value);
    }
    mapped_type& operator[](const key_type& key) { return find_or_add(key)->second; }
    template <class K>
    mapped_type& operator[](const K& key) {
        return find_or_add(key)->second;
    }
    iterator erase(const_iterator it) {
        version_.bump();
        return map_.erase(it);
    }
    iterator erase(const_iterator first, const_iterator last) {
        version_.bump();
        return map_.erase(first, last);
    }
    void clear() { *this = Map{}; }

  private:
    void refill() {
        filter_.resize(map_.size());
        for (const auto& entry : map_) filter_.set(KeyText{}(entry.first));
    }

    Map map_;
    TextFilter filter_;
    Version version_;
};

}  // namespace tavo::core
