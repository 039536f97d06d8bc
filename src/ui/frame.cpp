#include "ui/frame.hpp"

#include "tui/block.hpp"
#include "ui/header.hpp"
#include "ui/key_hints.hpp"
#include "ui/layout.hpp"
#include "ui/palette.hpp"
#include "ui/scanner_table.hpp"
#include "ui/tab_bar.hpp"

namespace scanner {

namespace {

void draw_scanner_region(const MarketState& state, tui::Rect area, tui::Buffer& buffer) {
  tui::Block box;
  box.border_style = palette::border;
  tui::render_block(box, area, buffer);
  const tui::Rect inside = tui::block_inner(area);
  if (inside.height < layout::min_scanner_interior)
    return;

  const auto rows =
      tui::split_vertical(inside, {
                                      tui::Constraint::length(layout::tab_bar_height),
                                      tui::Constraint::length(layout::spacer_height),
                                      tui::Constraint::fill(),
                                      tui::Constraint::length(layout::key_hint_height),
                                  });
  const tui::Rect& tab_bar = rows[0];
  const tui::Rect& table = rows[2];
  const tui::Rect& key_hints = rows[3];

  draw_tab_bar(state, tab_bar, buffer);
  const TableFigures figures = draw_scanner_table(state, table, buffer);
  draw_key_hints(figures.scroll_offset, figures.row_count, key_hints, buffer);
}

}  // namespace

FrameLayout frame_layout(tui::Rect screen) {
  const auto regions = tui::split_vertical(
      screen, {tui::Constraint::length(layout::header_height), tui::Constraint::fill()});
  return {regions[0], regions[1]};
}

void compose_frame(const MarketState& state, const FrameLayout& layout, tui::Buffer& buffer) {
  draw_header(state, layout.header, buffer);
  draw_scanner_region(state, layout.scanner, buffer);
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
