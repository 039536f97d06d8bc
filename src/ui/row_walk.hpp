#pragma once
// The one walk over the live rows that gathers what a frame needs from them:
// the header's summary and the active live tab's view.

#include <vector>

#include "feed/market_state.hpp"
#include "feed/records.hpp"
#include "ui/market_summary.hpp"

namespace scanner {

struct RowWalkFor {
  bool summary = false;
  bool live_view = false;  // taken only while the active tab is a live tab
};

// What a walk gathered; empty where it was not asked for. Views into the
// state: valid while the lock is held.
struct RowFigures {
  MarketSummary summary;
  std::vector<const SymbolRow*> live_view;
};

// Reads every row's hot fields once, in the rows' order, for both figures
// together: with a hundred thousand symbols the walk is most of a frame.
RowFigures walk_rows(const MarketState& state, RowWalkFor wanted);

}  // namespace scanner
