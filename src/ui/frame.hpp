#pragma once
// One whole frame: the header box above, the scanner box below with the tab
// bar, a blank row, the table and the key hints inside.

#include <system_error>

#include "common/expected.hpp"
#include "feed/market_state.hpp"
#include "tui/backend.hpp"
#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "tui/terminal.hpp"

namespace scanner {

// The two regions of the screen.
struct FrameLayout {
  tui::Rect header;   // up to `layout::HEADER_HEIGHT` rows at the top
  tui::Rect scanner;  // the rest
};

FrameLayout frame_layout(tui::Rect screen);

// Paints every region from the state, which the caller holds locked.
void compose_frame(const MarketState& state, const FrameLayout& layout, tui::Buffer& buffer);

// Composes one frame under the state's lock, at the terminal size the caller
// has just read (see Terminal::draw), then lets the terminal write the cells
// that changed. Fails only when writing to the terminal fails.
Expected<Ok, std::error_code> draw_frame(tui::Terminal& terminal, const SharedMarketState& shared,
                                         const Expected<tui::Size, std::error_code>& size);

}  // namespace scanner
