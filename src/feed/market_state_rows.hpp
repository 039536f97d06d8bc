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

// The fields of one row that the summary and the views read on every frame,
// one cache line per row: a walk over them reads a quarter of the memory that
// the rows themselves hold, and no text.
struct alignas(64) HotFields {
  std::uint64_t sym_prefix = 0;  // sym's first eight bytes, big-endian, zero-padded
  double chg = 0.0;              // 0 when the row has none (see has_chg)
  double gap = 0.0;              // 0 when the row has none
  double dvol = 0.0;
  std::int64_t vol = 0;
  std::int64_t tc = 0;
  std::int64_t vpm = 0;
  std::uint32_t hodc = 0;
  SectorId sector : 30 = NO_SECTOR;
  std::uint32_t priced : 1 = 0;   // last > 0
  std::uint32_t has_chg : 1 = 0;  // chg has a value
};
static_assert(sizeof(HotFields) == 64);

// The first eight bytes of `text` as a big-endian number, zero-padded: orders
// as the bytes do, except that a text and its extension by zero bytes tie.
std::uint64_t leading_bytes(std::string_view text);

// The live rows, keyed by each row's own sym, stored flat: every frame walks
// all of them, several times a second. A snapshot's records become the rows
// whole, array and all, without a copy: the decoded records and the stored
// rows need not be alive side by side. Every store also writes the row's
// HotFields at the same position, so the two never disagree.
class SymbolRows {
 public:
  using Map = FlatStringMap<SymbolRow, KeyInValue<SymbolRow, &SymbolRow::sym>>;
  using value_type = Map::value_type;
  using const_iterator = Map::const_iterator;

  [[nodiscard]] std::size_t size() const noexcept { return rows_.size(); }
  [[nodiscard]] bool empty() const noexcept { return rows_.empty(); }
  // Insertion order; any reader that needs an order sorts for itself.
  [[nodiscard]] const_iterator begin() const noexcept { return rows_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return rows_.end(); }
  [[nodiscard]] const_iterator find(std::string_view sym) const noexcept { return rows_.find(sym); }
  [[nodiscard]] bool contains(std::string_view sym) const noexcept { return rows_.contains(sym); }
  [[nodiscard]] const SymbolRow& at(std::string_view sym) const { return rows_.at(sym); }

  // The row at `position` of the insertion order, and its hot fields.
  [[nodiscard]] const SymbolRow& row_at(std::size_t position) const {
    return *(rows_.begin() + static_cast<std::ptrdiff_t>(position));
  }
  [[nodiscard]] std::span<const HotFields> hot_fields() const noexcept { return hot_; }

  // The text of a sector id found in the hot fields.
  [[nodiscard]] std::string_view sector_text(SectorId id) const {
    return (sectors_.begin() + static_cast<std::ptrdiff_t>(id))->first;
  }
  // How many sector ids are in use: every id in the hot fields is below it.
  [[nodiscard]] std::size_t sector_count() const noexcept { return sectors_.size(); }

  // Stores `row` under its sym, replacing whole any row already there;
  // returns whether the symbol is new.
  template <class Row>
  bool insert_or_assign(Row&& row) {
    const std::string_view sym = row.sym;  // read before the row moves
    return rows_.insert_or_assign(sym, std::forward<Row>(row), mirror());
  }

  // Stores `row` under its sym only when the symbol is new; returns whether it did.
  template <class Row>
  bool emplace(Row&& row) {
    const std::string_view sym = row.sym;
    return rows_.emplace(sym, std::forward<Row>(row), mirror());
  }

  using Handover = Map::Handover;

  // Stores each record under its own sym, in order: a later record of the
  // same sym replaces the earlier one. By default a record whose sym is
  // stored already is copied over the stored row, field by field, so that
  // the row's texts and the record's keep their memory (the record's for the
  // next decode into it); a new sym's record is moved in.
  void upsert_each(std::vector<SymbolRow>& records, Handover handover = Handover::CopyOverExisting);

  // Replaces every row with `records`, as upsert_each would store them into
  // empty rows (a later record of a sym wins), by trading arrays: the
  // records' array becomes the rows', and the old rows leave in `records`,
  // to be freed or written over wherever the caller likes (outside a lock).
  // The index and the hot fields get their room first, grown to the
  // records' count at once: grown row by row, each would hold its old and
  // its new array together. Running out of memory there leaves the rows as
  // they were.
  void replace_all(std::vector<SymbolRow>& records);

  void reserve(std::size_t count);

 private:
  // Writes a stored row's hot fields at its position, and fetches them
  // early when a batch says which row it will replace.
  struct Mirror {
    SymbolRows* rows;
    void operator()(std::size_t position, const SymbolRow& stored) const {
      rows->keep_in_step(position, stored);
    }
    void coming(std::size_t position) const noexcept {
      __builtin_prefetch(&rows->hot_[position], 1);
    }
  };
  Mirror mirror() { return Mirror{this}; }
  void keep_in_step(std::size_t position, const SymbolRow& stored);
  // The id of `sector`, which the row held under id `previous` before.
  SectorId sector_id(std::string_view sector, SectorId previous = NO_SECTOR);
  // Renumbers the sectors from the stored rows alone, forgetting texts no
  // row holds any more: updates that keep changing sectors cannot make the
  // table grow without bound.
  void renumber_sectors();

  Map rows_;
  std::vector<HotFields> hot_;  // hot_[i] belongs to the entry at position i
  // Sector texts by id: an id is its text's position in this map.
  FlatStringMap<SectorId> sectors_;
};

}  // namespace scanner
