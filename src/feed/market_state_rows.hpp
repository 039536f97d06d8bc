#pragma once
// The live rows of the market state, keyed by symbol, with a compact copy of
// the few fields that every frame reads of every row kept in step beside them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/flat_string_map.hpp"
#include "feed/records.hpp"

namespace scanner {

// A sector text's number within the rows' table of sector texts.
using SectorId = std::uint32_t;
inline constexpr SectorId NO_SECTOR = (SectorId{1} << 30) - 1;

// The fields of one row that the summary reads on every frame, which the
// views' price and filter tests read too, with the volume, the first tab's
// sort key: two rows a cache line and no text.
struct alignas(32) HotFields {
  double chg = 0.0;  // 0 when the row has none (see has_chg)
  double dvol = 0.0;
  std::int64_t vol = 0;
  std::uint32_t hodc = 0;
  SectorId sector : 30 = NO_SECTOR;
  std::uint32_t priced : 1 = 0;   // last > 0
  std::uint32_t has_chg : 1 = 0;  // chg has a value
};
static_assert(sizeof(HotFields) == 32);

// The views' other sort keys, read only by the tabs that order by one of
// them, position for position with the hot fields.
struct alignas(32) SortKeys {
  double gap = 0.0;  // 0 when the row has none
  std::int64_t tc = 0;
  std::int64_t vpm = 0;
  std::uint64_t sym_prefix = 0;  // sym's first eight bytes, big-endian, zero-padded
};
static_assert(sizeof(SortKeys) == 32);

// The first eight bytes of `text` as a big-endian number, zero-padded: orders
// as the bytes do, except that a text and its extension by zero bytes tie.
std::uint64_t leading_bytes(std::string_view text);

// The live rows, keyed by a copy of each row's sym, stored flat: every frame
// walks all of them, several times a second. Every store also writes the
// row's hot fields and sort keys at the same position, so that the copy never
// disagrees with the rows.
class SymbolRows {
 public:
  using Map = FlatStringMap<SymbolRow>;
  using value_type = Map::value_type;
  using Entries = Map::Entries;
  using const_iterator = Map::const_iterator;

  [[nodiscard]] std::size_t size() const noexcept { return rows_.size(); }
  [[nodiscard]] bool empty() const noexcept { return rows_.empty(); }
  // Insertion order; any reader that needs an order sorts for itself.
  [[nodiscard]] const_iterator begin() const noexcept { return rows_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return rows_.end(); }
  [[nodiscard]] const_iterator find(std::string_view sym) const noexcept { return rows_.find(sym); }
  [[nodiscard]] bool contains(std::string_view sym) const noexcept { return rows_.contains(sym); }
  [[nodiscard]] const SymbolRow& at(std::string_view sym) const { return rows_.at(sym); }

  // The row at `position` of the insertion order, its hot fields and its
  // sort keys. The copy is as long as the rows, except after a store that
  // could not grow it (out of memory): it then misses the newest rows, and
  // both arrays are equally long.
  [[nodiscard]] const SymbolRow& row_at(std::size_t position) const {
    return (rows_.begin() + static_cast<std::ptrdiff_t>(position))->second;
  }
  [[nodiscard]] std::span<const HotFields> hot_fields() const noexcept { return hot_; }
  [[nodiscard]] std::span<const SortKeys> sort_keys() const noexcept { return keys_; }

  // The text of a sector id found in the hot fields.
  [[nodiscard]] std::string_view sector_text(SectorId id) const {
    return (sectors_.begin() + static_cast<std::ptrdiff_t>(id))->first;
  }
  // How many sector ids are in use: every id in the hot fields is below it.
  [[nodiscard]] std::size_t sector_count() const noexcept { return sectors_.size(); }

  // Stores `row` under `sym`, replacing whole any row already there; returns
  // whether the symbol is new.
  template <class Row>
  bool insert_or_assign(std::string_view sym, Row&& row) {
    return rows_.insert_or_assign(sym, std::forward<Row>(row), mirror());
  }

  // Stores `row` under `sym` only when the symbol is new; returns whether it did.
  template <class Row>
  bool emplace(std::string_view sym, Row&& row) {
    return rows_.emplace(sym, std::forward<Row>(row), mirror());
  }

  using Handover = Map::Handover;

  // Stores each record under its own sym, in order: a later record of the
  // same sym replaces the earlier one. By default a record whose sym is
  // stored already is copied over the stored row, field by field, so that
  // the row's texts and the record's keep their memory (the record's for the
  // next decode into it); a new sym's record is moved in.
  void upsert_each(std::vector<SymbolRow>& records, Handover handover = Handover::CopyOverExisting);

  // Removes every row by trading the entry array for `retired`, an empty
  // array with room reserved by the caller, so that the old rows are freed
  // wherever the caller likes (outside a lock). Capacity is kept.
  void clear_into(Entries& retired);

  void reserve(std::size_t count);

 private:
  // Writes a stored row's hot fields and sort keys at its position, and
  // fetches them early when a batch says which row it will replace.
  struct Mirror {
    SymbolRows* rows;
    void operator()(std::size_t position, const SymbolRow& stored) const {
      rows->keep_in_step(position, stored);
    }
    void coming(std::size_t position) const noexcept { rows->prefetch_copy(position); }
  };
  Mirror mirror() { return Mirror{this}; }
  void keep_in_step(std::size_t position, const SymbolRow& stored);
  void prefetch_copy(std::size_t position) const noexcept;
  // Makes the copy `count` rows long, both arrays or neither: room for both
  // is found first, so running out of memory leaves the copy as it was.
  void grow_copy(std::size_t count);
  // The id of `sector`, which the row held under id `previous` before.
  SectorId sector_id(std::string_view sector, SectorId previous = NO_SECTOR);
  // Renumbers the sectors from the stored rows alone, forgetting texts no
  // row holds any more: updates that keep changing sectors cannot make the
  // table grow without bound.
  void renumber_sectors();

  Map rows_;
  // The copy, by reader: element i of each belongs to the entry at position
  // i, and both are equally long.
  std::vector<HotFields> hot_;
  std::vector<SortKeys> keys_;
  // Sector texts by id: an id is its text's position in this map.
  FlatStringMap<SectorId> sectors_;
};

}  // namespace scanner
