#pragma once
// The screen's parts taken one at a time from the whole locked state, for the
// tests and the benches: each first does what the frame's one walk over the
// rows does for it, then calls the part the program runs.

#include <vector>

#include "feed/market_state.hpp"
#include "feed/records.hpp"
#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "ui/market_summary.hpp"
#include "ui/scanner_table.hpp"

namespace scanner {

// The rows of `live_view_rows` and `after_hours_view_rows` as copies, so that
// nothing refers into the state.
std::vector<SymbolRow> build_view(const MarketState& state);
std::vector<AhRow> after_hours_view(const MarketState& state);

// The header's summary alone, from the frame's walk.
MarketSummary summarize_market(const MarketState& state);

// The header box, summarizing the state first.
void draw_header(const MarketState& state, tui::Rect area, tui::Buffer& buffer);

// The table of the active tab's view at the stored scroll position, building
// the view first.
TableFigures draw_scanner_table(const MarketState& state, tui::Rect area, tui::Buffer& buffer);

}  // namespace scanner
