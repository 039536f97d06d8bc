#pragma once
// Inside the screen layer only: the machinery that builds a live tab's view
// from the rows the frame's one walk offers it.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "feed/market_state.hpp"
#include "feed/records.hpp"
#include "ui/tabs.hpp"

namespace scanner {

// Builds `live_view_rows` from rows offered one at a time, so that a frame
// can walk the rows once for the view and the summary together. Offer every
// position of `state.rows` once, in order.
class LiveViewBuilder {
 public:
  // `state`'s active tab must be a live tab.
  explicit LiveViewBuilder(const MarketState& state);

  // The rows from position `first` of `state.rows` on, with their hot
  // fields: the filter and the order read only those; a row itself is read
  // for the search, and only once the walk is over, in the tab's order, until
  // the cut is full.
  void offer(std::size_t first, std::span<const HotFields> hot);
  std::vector<const SymbolRow*> finish() &&;

  // Whether a search is active: the view then reads the rows' symbols and
  // names, once the walk is over.
  bool reads_names() const { return !upper_search_.empty(); }

 private:
  // A kept row with its place in the order read out once: `number` is the
  // sort key mapped to an unsigned number that orders the same way (turned
  // round for a descending tab); the symbol order keeps the symbol's first
  // bytes there and reads the whole symbol only for ties. The position is
  // the visiting order, which orders equal keys.
  struct Ranked {
    std::uint64_t number;
    std::size_t position;
  };
  // The candidates' order as the search visits them: buckets of numbers,
  // taken from bits where the candidates differ, so that a bucket's numbers
  // all come before the next bucket's.
  static constexpr unsigned BUCKET_BITS = 11;
  static constexpr std::size_t BUCKET_COUNT = std::size_t{1} << BUCKET_BITS;
  static std::size_t bucket_of(std::uint64_t number, int shift) {
    return static_cast<std::size_t>(number >> shift) & (BUCKET_COUNT - 1);
  }
  template <std::size_t TAB_INDEX>
  static std::uint64_t number_of(const HotFields& hot) {
    constexpr TabSpec TAB = TAB_SPECS[TAB_INDEX];
    // A missing change or gap is held as 0, which is how it sorts.
    const auto floating = [](double key) {
      return ordered_bits(TAB.by_magnitude ? std::fabs(key) : key);
    };
    std::uint64_t number = 0;
    if constexpr (TAB.sort_key == SortKey::Volume)
      number = ordered_bits(hot.vol);
    else if constexpr (TAB.sort_key == SortKey::Change)
      number = floating(hot.chg);
    else if constexpr (TAB.sort_key == SortKey::Gap)
      number = floating(hot.gap);
    else if constexpr (TAB.sort_key == SortKey::TradeCount)
      number = ordered_bits(hot.tc);
    else if constexpr (TAB.sort_key == SortKey::HodCount)
      number = hot.hodc;
    else if constexpr (TAB.sort_key == SortKey::VolumePerMinute)
      number = ordered_bits(hot.vpm);
    else
      number = hot.sym_prefix;
    return TAB.ascending ? number : ~number;
  }
  // Order-preserving images of the keys as unsigned numbers.
  static std::uint64_t ordered_bits(std::int64_t value) {
    return static_cast<std::uint64_t>(value) ^ SIGN_BIT;
  }
  static std::uint64_t ordered_bits(double value) {
    // Adding +0.0 turns -0.0 into +0.0, which compares equal to it. The
    // feed's grammar admits no NaN. A negative number has all its bits
    // turned round, a positive one only its sign: no branch.
    const auto bits = std::bit_cast<std::uint64_t>(value + 0.0);
    const auto negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 63);
    return bits ^ (negative | SIGN_BIT);
  }
  static constexpr std::uint64_t SIGN_BIT = std::uint64_t{1} << 63;
  bool before(const Ranked& a, const Ranked& b) const {
    if (a.number != b.number)
      return a.number < b.number;
    return tied_before(a, b);
  }
  // The largest number a row may have and still make the cut: the last kept
  // row's once the cut is full (equal numbers then need `before`).
  std::uint64_t bound() const {
    return best_.size() >= max_rows_ ? best_.front().number : ~std::uint64_t{0};
  }
  // The walk over a block of rows for the tab at `TAB_INDEX`, its filter and
  // key known while compiling, so that the test of a row has few branches.
  template <std::size_t TAB_INDEX, bool SEARCHING>
  void offer_for_tab(std::size_t first, std::span<const HotFields> hot);
  // A row whose number does not exceed the bound: kept if it comes before the
  // last kept row (or the cut is not full). Without a search only.
  void consider(const Ranked& candidate);
  // `before` for equal numbers: the whole symbols, then the visiting order.
  bool tied_before(const Ranked& a, const Ranked& b) const;
  // Adds a row to the heap of the best rows (no search is active).
  void keep(const Ranked& candidate);
  // With a search: the candidates visited in the tab's order, searched one
  // by one until the cut is full.
  std::vector<const SymbolRow*> search_in_order();
  // Searches the candidates of the buckets from `first_bucket` to before
  // `end_bucket` in order, adding matches to `found` until it holds
  // `wanted`; returns whether it does.
  bool search_buckets(std::size_t first_bucket, std::size_t end_bucket, int shift,
                      std::size_t wanted, std::vector<const SymbolRow*>& found) const;
  // `before` as the comparison object of the heap algorithms.
  auto in_order() const {
    return [this](const Ranked& a, const Ranked& b) { return before(a, b); };
  }

  const SymbolRows* rows_;
  std::size_t tab_index_;
  const TabSpec* spec_;
  std::string upper_search_;
  std::uint64_t max_rows_;
  // Without a search: the best rows so far, as a heap with the last of them
  // on top: a row that would come after it cannot be shown and is dropped at
  // once, so the view costs one walk and no list of every passing row.
  std::vector<Ranked> best_;
  // With a search: every row that passes the tests on its hot fields, in
  // visiting order. Searching each when the walk meets it would read the rows
  // of every candidate that comes before the last match kept so far; in the
  // tab's order the search stops at the row that fills the cut. Numbers and
  // positions apart, so that choosing the buckets reads only the numbers.
  std::unique_ptr<std::uint64_t[]> candidate_numbers_;
  std::unique_ptr<std::size_t[]> candidate_positions_;
  std::size_t candidate_count_ = 0;
  // The bounds of the candidates' numbers, which say where they differ.
  std::uint64_t lowest_candidate_ = ~std::uint64_t{0};
  std::uint64_t highest_candidate_ = 0;
};

}  // namespace scanner
