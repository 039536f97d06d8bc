#pragma once
// The header box: title, version and the four market summary lines.

#include <array>

#include "feed/market_state.hpp"
#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "tui/text.hpp"
#include "ui/market_summary.hpp"

namespace scanner {

// The four summary lines' spans, each line's to its own sink as their text
// is built: status, sectors, dollar leaders and high-of-day breaks.
void write_summary_lines(const MarketSummary& summary, bool connected,
                         const std::array<tui::SpanSink*, 4>& lines);

// Draws the box over `area` with its two titles and the summary lines inside,
// from the summary that the frame's walk over the rows gathered.
void draw_header(const MarketSummary& summary, bool connected, tui::Rect area, tui::Buffer& buffer);

}  // namespace scanner
