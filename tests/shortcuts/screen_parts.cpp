/*
 * Builds single parts of the screen from a market state alone, by chaining the row builders, the
 * row walk and the drawing functions that the ui headers declare.
 */
#include "shortcuts/screen_parts.hpp"

#include <cstdint>

#include "ui/header.hpp"
#include "ui/row_walk.hpp"
#include "ui/tabs.hpp"
#include "ui/view.hpp"

namespace scanner {

namespace {

// Copies the rows so that the result does not point at them; the pointers must not be null.
template <class Row>
std::vector<Row> copies_of(const std::vector<const Row*>& rows) {
  std::vector<Row> copies;
  copies.reserve(rows.size());
  for (const Row* row : rows)
    copies.push_back(*row);
  return copies;
}

}  // namespace

std::vector<SymbolRow> build_view(const MarketState& state) {
  return copies_of(live_view_rows(state));
}

std::vector<AhRow> after_hours_view(const MarketState& state) {
  return copies_of(after_hours_view_rows(state));
}

MarketSummary summarize_market(const MarketState& state) {
  return walk_rows(state, {.summary = true}).summary;
}

void draw_header(const MarketState& state, tui::Rect area, tui::Buffer& buffer) {
  // Picks the overload that takes a summary, so this is not a recursive call.
  draw_header(summarize_market(state), state.connected, area, buffer);
}

TableFigures draw_scanner_table(const MarketState& state, tui::Rect area, tui::Buffer& buffer) {
  const std::uint64_t scroll_offset = state.view.scroll_offset;
  if (is_live(tab_at(state.view.active_tab)))
    return draw_live_table(live_view_rows(state), scroll_offset, area, buffer);
  // Any tab that is not live is drawn as the after-hours table.
  return draw_after_hours_table(after_hours_view_rows(state), scroll_offset, area, buffer);
}

}  // namespace scanner
