#pragma once
// The row above the table: the nine tabs, the active one marked, and the
// search text being typed or the filter in force.

#include "feed/market_state.hpp"
#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "tui/text.hpp"

namespace scanner {

// The bar's spans in order, each to `out` as its text is built.
void write_tab_bar(const ViewState& view, tui::SpanSink& out);

void draw_tab_bar(const MarketState& state, tui::Rect area, tui::Buffer& buffer);

}  // namespace scanner
