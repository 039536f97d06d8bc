#pragma once
// The rows each tab shows, taken from the locked market state.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feed/market_state.hpp"
#include "feed/records.hpp"
#include "ui/tabs.hpp"

namespace scanner {

// The active live tab's rows: those its filter accepts, with a price above 0,
// matching the search; ordered by the tab's key (ties in visiting order) and
// cut to `max_rows`. Copies, so nothing refers into the state.
std::vector<SymbolRow> build_view(const MarketState& state);

// The after-hours rows that match the search, in stored order, never cut.
std::vector<AhRow> after_hours_view(const MarketState& state);

// The number of rows the active tab's view holds, counted without building it.
std::uint64_t view_row_count(const MarketState& state);

// The same rows as `build_view`, as pointers into `state.rows`: for readers
// that hold the lock for as long as they use them and want no copies.
std::vector<const SymbolRow*> live_view_rows(const MarketState& state);

// Builds `live_view_rows` from rows offered one at a time, so that a frame
// can walk the rows once for the view and the summary together. Offer every
// row of `state.rows` once, in iteration order.
class LiveViewBuilder {
 public:
  // `state`'s active tab must be a live tab.
  explicit LiveViewBuilder(const MarketState& state);

  void offer(const SymbolRow& row);
  std::vector<const SymbolRow*> finish() &&;

 private:
  // A kept row with its place in the order read out once: `number` is the
  // sort key mapped to an unsigned number that orders the same way (turned
  // round for a descending tab); the symbol order keeps the symbol's first
  // bytes there and the whole symbol in `text` for ties.
  struct Ranked {
    std::uint64_t number;
    std::string_view text;
    std::uint64_t visit;
    const SymbolRow* row;
  };
  Ranked ranked(const SymbolRow& row, std::uint64_t visit) const;
  bool before(const Ranked& a, const Ranked& b) const;
  // `before` as the comparison object of the heap algorithms.
  auto in_order() const {
    return [this](const Ranked& a, const Ranked& b) { return before(a, b); };
  }

  const TabSpec* spec_;
  std::string upper_search_;
  std::uint64_t max_rows_;
  std::uint64_t visited_ = 0;
  // The best rows so far, as a heap with the last of them on top: a row
  // that would come after it cannot be shown and is dropped at once, so the
  // view costs one walk and no list of every passing row.
  std::vector<Ranked> best_;
};

// The same rows as `after_hours_view`, as pointers into `state.after_hours`.
std::vector<const AhRow*> after_hours_view_rows(const MarketState& state);

}  // namespace scanner
