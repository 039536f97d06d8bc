#pragma once
// A hash map from text keys to values whose entries sit side by side in one
// array, in insertion order, with an open-addressing index over them.
//
// Made for maps that are walked whole many times a second and refilled in
// bulk: a walk reads memory in order instead of chasing one node per entry,
// and clear() keeps both arrays for the next fill. Entries are never erased
// one by one, so the index needs no tombstones.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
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

// How a map's entries hold their keys: as a copy of the key beside the value.
template <class Value>
struct KeyBesideValue {
  using Entry = std::pair<std::string, Value>;
  static std::string_view key(const Entry& entry) noexcept { return entry.first; }
  static Value& value(Entry& entry) noexcept { return entry.second; }
  static const Value& value(const Entry& entry) noexcept { return entry.second; }
  template <class V>
  static void append(std::vector<Entry>& entries, std::string_view key, V&& value) {
    // The key is copied before the value moves: it may view the value's text.
    std::string owned_key(key);
    entries.emplace_back(std::move(owned_key), std::forward<V>(value));
  }
};

// Entries that are their values, keyed by a text member of their own: no
// copy of the key is stored, and an array of values can become the entries
// whole. A value must be stored under its own text.
template <class Value, std::string Value::*KEY>
struct KeyInValue {
  using Entry = Value;
  static std::string_view key(const Entry& entry) noexcept { return entry.*KEY; }
  static Value& value(Entry& entry) noexcept { return entry; }
  static const Value& value(const Entry& entry) noexcept { return entry; }
  template <class V>
  static void append(std::vector<Entry>& entries, std::string_view /*key*/, V&& value) {
    entries.emplace_back(std::forward<V>(value));
  }
};

template <class Value, class Keying = KeyBesideValue<Value>>
class FlatStringMap {
 public:
  using value_type = typename Keying::Entry;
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
    return Keying::value(*found);
  }

  // Told where each store put its value: the entry's position in insertion
  // order and the value as stored. For owners that keep something in step
  // with the entries, position for position. An observer with a member
  // `coming(position)` is also told, a few values ahead of a batch's store,
  // which existing entry it will replace, to fetch its own data early.
  struct IgnoreStored {
    void operator()(std::size_t /*position*/, const Value& /*stored*/) const noexcept {}
  };

  // Stores `value` under `key`, replacing whole any value already there.
  // Returns true when the key is new. `key` may view the value's own text:
  // it is read before the value is moved.
  template <class V, class OnStored = IgnoreStored>
  bool insert_or_assign(std::string_view key, V&& value, OnStored on_stored = {}) {
    const Stored stored = store(key, std::forward<V>(value), Existing::Replace);
    on_stored(stored.entry, Keying::value(entries_[stored.entry]));
    return stored.inserted;
  }

  // How a batch hands its values over: all moved in, or copied over the
  // values already stored under their keys (both sides keep their memory:
  // texts reuse their capacity) and moved only where the key is new.
  enum class Handover { Move, CopyOverExisting };

  // insert_or_assign for each of `values` in turn, under `key_of(value)`,
  // which may view the value's own text. Looks ahead through the batch: while
  // one value is stored, the index slots and entries of the next ones are
  // already on their way from memory, where lone lookups would each wait.
  template <class Values, class KeyOf, class OnStored = IgnoreStored>
  void insert_or_assign_each(Values& values, KeyOf key_of, OnStored on_stored = {},
                             Handover handover = Handover::Move) {
    constexpr std::size_t SLOTS_AHEAD = 16;
    constexpr std::size_t ENTRIES_AHEAD = 8;
    const std::size_t count = std::size(values);
    const auto hash_of = [&](std::size_t i) {
      return flat_map_detail::hash_text(key_of(values[i]), seed_);
    };
    // The hashes of the values ahead, at their position modulo SLOTS_AHEAD.
    std::array<std::uint32_t, SLOTS_AHEAD> hashes{};
    for (std::size_t i = 0; i < std::min(count, SLOTS_AHEAD); ++i) {
      hashes[i] = hash_of(i);
      prefetch_slot(hashes[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (i + ENTRIES_AHEAD < count) {
        const std::size_t coming = prefetch_entry(hashes[(i + ENTRIES_AHEAD) % SLOTS_AHEAD]);
        if constexpr (requires { on_stored.coming(coming); }) {
          if (coming != NONE)
            on_stored.coming(coming);
        }
      }
      const std::uint32_t hash = hashes[i % SLOTS_AHEAD];
      if (i + SLOTS_AHEAD < count) {
        hashes[i % SLOTS_AHEAD] = hash_of(i + SLOTS_AHEAD);
        prefetch_slot(hashes[i % SLOTS_AHEAD]);
      }
      const Stored stored =
          handover == Handover::Move
              ? store(key_of(values[i]), hash, std::move(values[i]), Existing::Replace)
              : store_copying_over(key_of(values[i]), hash, values[i]);
      on_stored(stored.entry, Keying::value(entries_[stored.entry]));
    }
  }

  // Stores `value` under `key` only when the key is new; returns whether it did.
  template <class V, class OnStored = IgnoreStored>
  bool emplace(std::string_view key, V&& value, OnStored on_stored = {}) {
    const Stored stored = store(key, std::forward<V>(value), Existing::Keep);
    if (stored.inserted)
      on_stored(stored.entry, Keying::value(entries_[stored.entry]));
    return stored.inserted;
  }

  // Replaces every entry with `entries`, in their order, a later entry of a
  // key replacing the earlier one, by trading arrays: the old entries leave
  // in `entries`, neither copied nor freed here. Each entry kept is then
  // told to `on_stored`, once the index is whole. Only the index may need
  // memory, and it is found before anything changes.
  template <class OnStored = IgnoreStored>
  void adopt(Entries& entries, OnStored on_stored = {}) {
    reserve_index(entries.size());
    entries_.swap(entries);
    std::fill(slots_.begin(), slots_.end(), Slot{});
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::string_view key = Keying::key(entries_[i]);
      const std::uint32_t hash = flat_map_detail::hash_text(key, seed_);
      const Probe probe = lookup(key, hash);  // among the entries kept so far
      if (probe.entry != NONE) {
        entries_[probe.entry] = std::move(entries_[i]);
        continue;
      }
      if (kept != i)
        entries_[kept] = std::move(entries_[i]);
      slots_[probe.slot] = Slot{static_cast<std::uint32_t>(kept + 1), hash};
      ++kept;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    for (std::size_t i = 0; i < kept; ++i)
      on_stored(i, Keying::value(entries_[i]));
  }

  // Removes every entry; both arrays keep their capacity for the next fill.
  void clear() noexcept {
    entries_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

  void reserve(std::size_t count) {
    entries_.reserve(count);
    reserve_index(count);
  }

  // Sizes the index for `count` entries, leaving the entry array as it is:
  // for an owner about to trade that array for another.
  void reserve_index(std::size_t count) {
    if (count > MAX_ENTRIES)
      throw std::length_error("FlatStringMap: too many entries");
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
      if (slot.hash == hash && Keying::key(entries_[slot.entry_plus_one - 1]) == key)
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
    return store(key, flat_map_detail::hash_text(key, seed_), std::forward<V>(value), existing);
  }

  template <class V>
  Stored store(std::string_view key, std::uint32_t hash, V&& value, Existing existing) {
    const Probe probe = lookup(key, hash);
    if (probe.entry != NONE) {
      if (existing == Existing::Replace)
        Keying::value(entries_[probe.entry]) = std::forward<V>(value);
      return {probe.entry, false};
    }
    return insert_new(key, hash, probe, std::forward<V>(value));
  }

  Stored store_copying_over(std::string_view key, std::uint32_t hash, Value& value) {
    const Probe probe = lookup(key, hash);
    if (probe.entry != NONE) {
      try {
        Keying::value(entries_[probe.entry]) = std::as_const(value);
      } catch (const std::bad_alloc&) {
        // A copy cut short leaves the stored value half old, half new:
        // moving the whole value in instead cannot fail.
        Keying::value(entries_[probe.entry]) = std::move(value);
      }
      return {probe.entry, false};
    }
    return insert_new(key, hash, probe, std::move(value));
  }

  // Adds an entry for a key that `probe` found absent.
  template <class V>
  Stored insert_new(std::string_view key, std::uint32_t hash, Probe probe, V&& value) {
    if (entries_.size() >= MAX_ENTRIES)
      throw std::length_error("FlatStringMap: too many entries");
    if (slot_count_for(entries_.size() + 1) > slots_.size()) {
      rebuild_index(slot_count_for(entries_.size() + 1));
      probe = lookup(key, hash);
    }
    Keying::append(entries_, key, std::forward<V>(value));
    slots_[probe.slot] = Slot{static_cast<std::uint32_t>(entries_.size()), hash};
    return {entries_.size() - 1, true};
  }

  // Hints only: a probe that goes on past the first slot, or an index
  // rebuilt meanwhile, costs a wait but nothing else.
  void prefetch_slot(std::uint32_t hash) const noexcept {
    if (!slots_.empty())
      __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // The entry a key's first slot points to, its value's lines for writing.
  // Returns its position, or NONE when the first slot holds another key.
  std::size_t prefetch_entry(std::uint32_t hash) const noexcept {
    if (slots_.empty())
      return NONE;
    const Slot& slot = slots_[hash & (slots_.size() - 1)];
    if (slot.entry_plus_one == 0 || slot.hash != hash)
      return NONE;
    constexpr std::size_t CACHE_LINE = 64;
    const auto* entry = reinterpret_cast<const char*>(&entries_[slot.entry_plus_one - 1]);
    for (std::size_t line = 0; line < sizeof(value_type); line += CACHE_LINE)
      __builtin_prefetch(entry + line, 1);
    return slot.entry_plus_one - 1;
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
