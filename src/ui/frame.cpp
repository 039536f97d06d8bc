#include "ui/frame.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "tui/block.hpp"
#include "ui/header.hpp"
#include "ui/key_hints.hpp"
#include "ui/layout.hpp"
#include "ui/market_summary.hpp"
#include "ui/palette.hpp"
#include "ui/scanner_table.hpp"
#include "ui/tab_bar.hpp"
#include "ui/tabs.hpp"
#include "ui/view.hpp"

namespace scanner {

namespace {

// The rectangles inside the scanner box's border, top to bottom.
struct ScannerAreas {
  tui::Rect tab_bar, table, key_hints;
};

// The areas inside the scanner box, or none when the box is too short to
// show anything but its border.
std::optional<ScannerAreas> scanner_areas(tui::Rect scanner) {
  const tui::Rect inside = tui::block_inner(scanner);
  if (inside.height < layout::MIN_SCANNER_INTERIOR)
    return std::nullopt;
  const auto bands =
      tui::split_vertical(inside, {
                                      tui::Constraint::length(layout::TAB_BAR_HEIGHT),
                                      tui::Constraint::length(layout::SPACER_HEIGHT),
                                      tui::Constraint::fill(),
                                      tui::Constraint::length(layout::KEY_HINT_HEIGHT),
                                  });
  return ScannerAreas{bands[0], bands[2], bands[3]};
}

// What a frame needs from the live rows.
struct RowFigures {
  MarketSummary summary;
  std::vector<const SymbolRow*> live_view;  // when the table shows a live tab
};

// The rows sit side by side, but a sector or name too long to be stored
// inline lives elsewhere on the heap, and the walk reads every row's sector
// (and, while searching, its name): asking for those texts a couple of dozen
// rows early hides the wait for them.
void prefetch_texts_ahead(SymbolRows::const_iterator entry, SymbolRows::const_iterator end,
                          bool names_read) {
  constexpr std::ptrdiff_t AHEAD = 24;
  if (end - entry <= AHEAD)
    return;
  const SymbolRow& later = (entry + AHEAD)->second;
  if (later.sector)
    __builtin_prefetch(later.sector->data());
  if (names_read && later.name)
    __builtin_prefetch(later.name->data());
}

// One walk over the rows for the summary and the live view together: with a
// hundred thousand symbols, walking the map is most of a frame's cost.
RowFigures walk_rows(const MarketState& state, bool with_live_view) {
  MarketSummaryBuilder summary;
  std::optional<LiveViewBuilder> view;
  if (with_live_view)
    view.emplace(state);
  const bool names_read = view && !state.view.search_text.empty();
  for (auto entry = state.rows.begin(); entry != state.rows.end(); ++entry) {
    prefetch_texts_ahead(entry, state.rows.end(), names_read);
    summary.add(entry->second);
    if (view)
      view->offer(entry->second);
  }
  return {std::move(summary).finish(),
          view ? std::move(*view).finish() : std::vector<const SymbolRow*>{}};
}

void draw_scanner_box(tui::Rect area, tui::Buffer& buffer) {
  tui::Block box;
  box.border_style = palette::BORDER;
  tui::render_block(box, area, buffer);
}

}  // namespace

FrameLayout frame_layout(tui::Rect screen) {
  const auto regions = tui::split_vertical(
      screen, {tui::Constraint::length(layout::HEADER_HEIGHT), tui::Constraint::fill()});
  return {regions[0], regions[1]};
}

void compose_frame(const MarketState& state, const FrameLayout& layout, tui::Buffer& buffer) {
  const auto inside = scanner_areas(layout.scanner);
  const bool live = is_live(tab_at(state.view.active_tab));
  const RowFigures figures = walk_rows(state, inside && live);

  draw_header(figures.summary, state.connected, layout.header, buffer);
  draw_scanner_box(layout.scanner, buffer);
  if (!inside)
    return;

  draw_tab_bar(state, inside->tab_bar, buffer);
  const std::uint64_t scroll_offset = state.view.scroll_offset;
  const TableFigures table =
      live ? draw_live_table(figures.live_view, scroll_offset, inside->table, buffer)
           : draw_after_hours_table(after_hours_view_rows(state), scroll_offset, inside->table,
                                    buffer);
  draw_key_hints(table.scroll_offset, table.row_count, inside->key_hints, buffer);
}

Expected<Ok, std::error_code> draw_frame(tui::Terminal& terminal, const SharedMarketState& shared) {
  return terminal.draw([&shared](tui::Buffer& buffer) {
    const FrameLayout layout = frame_layout(buffer.area());
    // Held only while the picture is composed, not while it is written out.
    const auto state = shared->lock();
    compose_frame(*state, layout, buffer);
  });
}

}  // namespace scanner
