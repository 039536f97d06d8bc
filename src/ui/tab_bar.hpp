#pragma once
// The row above the table: the nine tabs, the active one marked, and the
// search text being typed or the filter in force.

#include "feed/market_state.hpp"
#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "tui/text.hpp"

namespace scanner {

tui::Line tab_bar_line(const ViewState& view);

void draw_tab_bar(const MarketState& state, tui::Rect area, tui::Buffer& buffer);

}  // namespace scanner
