#pragma once
// The rows each tab shows, taken from the locked market state.

#include <cstdint>
#include <string>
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

}  // namespace scanner
