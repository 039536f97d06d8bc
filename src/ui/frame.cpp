#include "ui/frame.hpp"

#include <array>
#include <optional>

#include "tui/block.hpp"
#include "ui/header.hpp"
#include "ui/key_hints.hpp"
#include "ui/layout.hpp"
#include "ui/palette.hpp"
#include "ui/row_walk.hpp"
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
  // The minimum is 1 + 1 + 1 + 1 = 4 rows: with 4 the table area is its header row alone, with 3
  // nothing inside is drawn.
  if (inside.height < layout::MIN_SCANNER_INTERIOR)
    return std::nullopt;
  constexpr std::array BANDS{
      tui::Constraint::length(layout::TAB_BAR_HEIGHT),
      tui::Constraint::length(layout::SPACER_HEIGHT),
      tui::Constraint::fill(),
      tui::Constraint::length(layout::KEY_HINT_HEIGHT),
  };
  std::array<tui::Rect, BANDS.size()> bands;
  tui::split_vertical_into(inside, BANDS, bands);
  // bands[1] is the blank spacer row, so it is left out. On a 30-row terminal the scanner has 24
  // rows and its inside 22, of which the table gets 22 - 3 = 19.
  return ScannerAreas{bands[0], bands[2], bands[3]};
}

void draw_scanner_box(tui::Rect area, tui::Buffer& buffer) {
  tui::Block box;
  box.border_style = palette::BORDER;
  tui::render_block(box, area, buffer);
}

}  // namespace

FrameLayout frame_layout(tui::Rect screen) {
  constexpr std::array REGIONS{tui::Constraint::length(layout::HEADER_HEIGHT),
                               tui::Constraint::fill()};
  std::array<tui::Rect, REGIONS.size()> regions;
  tui::split_vertical_into(screen, REGIONS, regions);
  return {regions[0], regions[1]};
}

void compose_frame(const MarketState& state, const FrameLayout& layout, tui::Buffer& buffer) {
  const auto inside = scanner_areas(layout.scanner);
  const bool live = is_live(tab_at(state.view.active_tab));
  const RowFigures figures = walk_rows(state, {.summary = true, .live_view = inside && live});
  // Fetched while the header and the tab bar are painted.
  if (inside && live)
    prefetch_live_window(figures.live_view, state.view.scroll_offset, inside->table);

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

namespace {

// Paints the frame under the state's lock, held only while the picture is
// composed, not while it is written out.
auto painter_of(const SharedMarketState& shared) {
  // `shared` is captured by reference, so the painter must not outlive it; each `draw_frame` uses
  // it up within one call.
  return [&shared](tui::Buffer& buffer) {
    const FrameLayout layout = frame_layout(buffer.area());
    // This handle must live until `compose_frame` returns, since the figures gathered there point
    // into the locked state.
    const auto state = shared->lock();
    compose_frame(*state, layout, buffer);
  };
}

}  // namespace

Expected<Ok, std::error_code> draw_frame(tui::Terminal& terminal, const SharedMarketState& shared,
                                         const Expected<tui::Size, std::error_code>& size) {
  // The size is passed on unopened, so a failed reading reaches the terminal as the error it is.
  return terminal.draw(size, painter_of(shared));
}

}  // namespace scanner
