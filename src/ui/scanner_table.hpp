#pragma once
// The table of the active view: its columns, cells, colours, row shading and
// the window of rows that the scroll position selects.

#include <cstdint>
#include <span>

#include "feed/market_state.hpp"
#include "feed/records.hpp"
#include "tui/buffer.hpp"
#include "tui/rect.hpp"

namespace scanner {

// What the key hints show about the table.
struct TableFigures {
  std::uint64_t row_count = 0;      // rows in the active view
  std::uint64_t scroll_offset = 0;  // as stored in the view state
  friend bool operator==(const TableFigures&, const TableFigures&) = default;
};

// Paints the header row and as many rows of a live tab's view (built by the
// frame's walk) as fit below it, from the row at the scroll position (the
// last row when it lies beyond the end). Only the rows shown are formatted.
TableFigures draw_live_table(std::span<const SymbolRow* const> view, std::uint64_t scroll_offset,
                             tui::Rect area, tui::Buffer& buffer);

// Asks for the memory of the rows that draw_live_table will show, all at
// once: they lie anywhere in the store, and read one after the other each
// would wait for its own fetch.
void prefetch_live_window(std::span<const SymbolRow* const> view, std::uint64_t scroll_offset,
                          tui::Rect area);

// The same for the after-hours tab.
TableFigures draw_after_hours_table(std::span<const AhRow* const> view, std::uint64_t scroll_offset,
                                    tui::Rect area, tui::Buffer& buffer);

}  // namespace scanner
