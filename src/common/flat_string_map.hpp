#pragma once
// A hash map from text keys to values whose entries sit side by side in one
// array, in insertion order, with an open-addressing index over them.
//
// Made for maps that are walked whole many times a second and refilled in
// bulk: a walk reads memory in order instead of chasing one node per entry,
// and clear() keeps both arrays for the next fill. Entries are never erased
// one by one, so the index needs no tombstones.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scanner {

namespace flat_map_detail {

__extension__ using Wide = unsigned __int128;

// The high and low halves of a 128-bit product folded together: a cheap mix
// of good quality for keys that are short, as symbols are.
inline std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) noexcept {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Seeded once per process, so that a feed cannot choose keys that all land on
// one probe chain.
inline std::uint64_t process_seed() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  return seed;
}

inline std::uint32_t hash_text(std::string_view text, std::uint64_t seed) noexcept {
  constexpr std::uint64_t K0 = 0xa0761d6478bd642fULL;
  constexpr std::uint64_t K1 = 0xe7037ed1a0b428dbULL;
  std::uint64_t hash = seed ^ (text.size() * K0);
  const char* bytes = text.data();
  std::size_t left = text.size();
  for (; left >= 8; bytes += 8, left -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    hash = fold_multiply(hash ^ word, K1);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, bytes, left);
  hash = fold_multiply(hash ^ tail ^ K0, K1);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

}  // namespace flat_map_detail

template <class Value>
class FlatStringMap {
 public:
  using value_type = std::pair<std::string, Value>;
  using Entries = std::vector<value_type>;
  using const_iterator = typename Entries::const_iterator;

  FlatStringMap() : seed_(flat_map_detail::process_seed()) {}

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }

  // Insertion order; any reader that needs an order sorts for itself.
  [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }

  [[nodiscard]] const_iterator find(std::string_view key) const noexcept {
    const std::size_t found = lookup(key, flat_map_detail::hash_text(key, seed_)).entry;
    return found == NONE ? end() : begin() + static_cast<std::ptrdiff_t>(found);
  }

  [[nodiscard]] bool contains(std::string_view key) const noexcept { return find(key) != end(); }

  [[nodiscard]] const Value& at(std::string_view key) const {
    const auto found = find(key);
    if (found == end())
      throw std::out_of_range("FlatStringMap::at: no such key");
    return found->second;
  }

  // Stores `value` under `key`, replacing whole any value already there.
  // Returns true when the key is new. `key` may view the value's own text:
  // it is read before the value is moved.
  template <class V>
  bool insert_or_assign(std::string_view key, V&& value) {
    return store(key, std::forward<V>(value), Existing::Replace).inserted;
  }

  // Stores `value` under `key` only when the key is new; returns whether it did.
  template <class V>
  bool emplace(std::string_view key, V&& value) {
    return store(key, std::forward<V>(value), Existing::Keep).inserted;
  }

  // The value under `key`, a default-made one added first when the key is new.
  Value& operator[](std::string_view key) {
    return entries_[store(key, Value{}, Existing::Keep).entry].second;
  }

  // Removes every entry; both arrays keep their capacity for the next fill.
  void clear() noexcept {
    entries_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

  // Removes every entry by trading the entry array for `retired`, an empty
  // array with room reserved by the caller: the old entries leave in
  // `retired`, to be destroyed wherever the caller likes (outside a lock).
  void clear_into(Entries& retired) noexcept {
    retired.clear();
    entries_.swap(retired);
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

  void reserve(std::size_t count) {
    entries_.reserve(count);
    if (slot_count_for(count) > slots_.size())
      rebuild_index(slot_count_for(count));
  }

 private:
  // One index slot: the entry's position plus one (0 marks an empty slot) and
  // the key's hash, so that a probe compares texts only on a full hash match
  // and growing never rehashes a key.
  struct Slot {
    std::uint32_t entry_plus_one = 0;
    std::uint32_t hash = 0;
  };
  struct Probe {
    std::size_t entry;  // NONE when the key is absent
    std::size_t slot;   // where an absent key would go
  };
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  static constexpr std::size_t MIN_SLOTS = 16;
  static constexpr std::size_t MAX_ENTRIES = UINT32_MAX - 1;

  // At most half full: linear probes stay short.
  static std::size_t slot_count_for(std::size_t entries) {
    std::size_t slots = MIN_SLOTS;
    while (slots < 2 * entries)
      slots *= 2;
    return slots;
  }

  Probe lookup(std::string_view key, std::uint32_t hash) const noexcept {
    if (slots_.empty())
      return {NONE, 0};
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.entry_plus_one == 0)
        return {NONE, at};
      if (slot.hash == hash && entries_[slot.entry_plus_one - 1].first == key)
        return {slot.entry_plus_one - 1, at};
    }
  }

  enum class Existing { Replace, Keep };

  struct Stored {
    std::size_t entry;
    bool inserted;
  };

  template <class V>
  Stored store(std::string_view key, V&& value, Existing existing) {
    const std::uint32_t hash = flat_map_detail::hash_text(key, seed_);
    Probe probe = lookup(key, hash);
    if (probe.entry != NONE) {
      if (existing == Existing::Replace)
        entries_[probe.entry].second = std::forward<V>(value);
      return {probe.entry, false};
    }
    if (entries_.size() >= MAX_ENTRIES)
      throw std::length_error("FlatStringMap: too many entries");
    if (slot_count_for(entries_.size() + 1) > slots_.size()) {
      rebuild_index(slot_count_for(entries_.size() + 1));
      probe = lookup(key, hash);
    }
    // The key is copied before the value moves: it may view the value's text.
    std::string owned_key(key);
    entries_.emplace_back(std::move(owned_key), std::forward<V>(value));
    slots_[probe.slot] = Slot{static_cast<std::uint32_t>(entries_.size()), hash};
    return {entries_.size() - 1, true};
  }

  void rebuild_index(std::size_t slot_count) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slot_count));
    const std::size_t mask = slot_count - 1;
    for (const Slot& moved : old) {
      if (moved.entry_plus_one == 0)
        continue;
      std::size_t at = moved.hash & mask;
      while (slots_[at].entry_plus_one != 0)
        at = (at + 1) & mask;
      slots_[at] = moved;
    }
  }

  Entries entries_;
  std::vector<Slot> slots_;
  std::uint64_t seed_;
};

}  // namespace scanner
