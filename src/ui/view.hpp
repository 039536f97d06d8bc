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

// The active live tab's rows, as pointers into `state.rows`: those its
// filter accepts, with a price above 0, matching the search; ordered by the
// tab's key (ties in visiting order) and cut to `max_rows`. Built by the
// same walk over the rows as a frame's (`walk_rows`); valid while the lock
// is held.
std::vector<const SymbolRow*> live_view_rows(const MarketState& state);

// The after-hours rows that match the search, in stored order, never cut, as
// pointers into `state.after_hours`.
std::vector<const AhRow*> after_hours_view_rows(const MarketState& state);

// The number of rows the active tab's view holds: the keys bound scrolling
// with it.
std::uint64_t view_row_count(const MarketState& state);

// For tests and benchmarks: the rows of `live_view_rows` and
// `after_hours_view_rows` as copies, so that nothing refers into the state.
std::vector<SymbolRow> build_view(const MarketState& state);
std::vector<AhRow> after_hours_view(const MarketState& state);

// Builds `live_view_rows` from rows offered one at a time, so that a frame
// can walk the rows once for the view and the summary together. Offer every
// position of `state.rows` once, in order.
class LiveViewBuilder {
 public:
  // `state`'s active tab must be a live tab.
  explicit LiveViewBuilder(const MarketState& state);

  // The row at `position` of `state.rows`, with its hot fields: the filter
  // and the order read only those; the row itself is read for the search,
  // and only when it would make the cut.
  void offer(std::size_t position, const HotFields& hot);
  std::vector<const SymbolRow*> finish() &&;

  // Whether offering reads the rows' names (a search is active).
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
  std::uint64_t number_of(const HotFields& hot) const;
  bool before(const Ranked& a, const Ranked& b) const;
  // `before` as the comparison object of the heap algorithms.
  auto in_order() const {
    return [this](const Ranked& a, const Ranked& b) { return before(a, b); };
  }

  const SymbolRows* rows_;
  const TabSpec* spec_;
  std::string upper_search_;
  std::uint64_t max_rows_;
  // The best rows so far, as a heap with the last of them on top: a row
  // that would come after it cannot be shown and is dropped at once, so the
  // view costs one walk and no list of every passing row.
  std::vector<Ranked> best_;
};

}  // namespace scanner
