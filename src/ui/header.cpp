/*
 * Paints the header box and fills it with four summary lines from figures gathered beforehand. The
 * box and its titles go down first, then one line writer per inside row is passed to the summary
 * writer, which hands each line function its own sink. The line functions see just that sink, so
 * their text doesn't depend on where it is drawn.
 */
#include "ui/header.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/version.hpp"
#include "tui/block.hpp"
#include "ui/format.hpp"
#include "ui/palette.hpp"
#include "ui/value_styles.hpp"

namespace scanner {

namespace {

constexpr std::string_view TITLE = " quorvalin Scanner ";
constexpr std::string_view LEADER_SEPARATOR = "  ·  ";
// Counted in code points, not cells: twelve East Asian wide characters take 24 cells.
constexpr std::size_t SECTOR_NAME_CHARACTERS = 12;

void status_line(const MarketSummary& summary, bool connected, tui::SpanSink& out) {
  out.add("●", connected ? palette::CONNECTED : palette::DISCONNECTED);
  // The joined text is a temporary that ends with this statement, so the sink has to use or copy
  // the view before add returns.
  out.add(joined(connected ? " Connected" : " Disconnected", "  │  ", summary.symbol_count,
                 " symbols  │  ")
              .view(),
          palette::PLAIN);
  out.add(joined("▲ ", summary.up_count).view(), palette::RISING);
  out.add("  ", palette::PLAIN);
  out.add(joined("▼ ", summary.down_count).view(), palette::FALLING);
  out.add("  ", palette::PLAIN);
  out.add(joined("─ ", summary.flat_count).view(), palette::DIM);
}

void sector_line(const MarketSummary& summary, tui::SpanSink& out) {
  out.add("Sectors:  ", palette::DIM);
  if (summary.top_sectors.empty()) {
    out.add("no data", palette::DIM);
    return;
  }
  bool first = true;
  for (const SectorMove& move : summary.top_sectors) {
    // The exchange yields true on the first pass alone, so three sectors get two separators and
    // none trails.
    if (!std::exchange(first, false))
      out.add(LEADER_SEPARATOR, palette::PLAIN);
    out.add(joined(first_characters(move.sector, SECTOR_NAME_CHARACTERS), " ").view(),
            palette::PLAIN);
    CellText change;
    append_change(change, move.average_change);
    // The style comes from the unrounded change: 0.04 reads "+0.0%" but is styled as 0.04.
    out.add(change.view(), sign_style(move.average_change));
  }
}

void dollar_leader_line(const MarketSummary& summary, tui::SpanSink& out) {
  out.add("$ Leaders:  ", palette::DIM);
  if (summary.dollar_leaders.empty()) {
    out.add("no data", palette::DIM);
    return;
  }
  bool first = true;
  for (const DollarLeader& leader : summary.dollar_leaders) {
    if (!std::exchange(first, false))
      out.add(LEADER_SEPARATOR, palette::PLAIN);
    out.add(leader.sym, palette::LEADER_SYMBOL);
    CellText dollars = joined(" ");
    // The unit is picked before rounding: 2,500,000 gives "$2.5M", while 999,999 stays below the
    // million step and gives "$1000K".
    append_dollars(dollars, leader.dvol);
    out.add(dollars.view(), palette::PLAIN);
  }
}

void hod_line(const MarketSummary& summary, tui::SpanSink& out) {
  out.add("HOD Breaks:  ", palette::DIM);
  out.add(joined(summary.hod_count, " symbols").view(), palette::PLAIN);
  // The count is already written, so without leaders the line ends after "symbols".
  if (summary.hod_leaders.empty())
    return;
  out.add("  ·  Top: ", palette::PLAIN);
  bool first = true;
  for (const HodLeader& leader : summary.hod_leaders) {
    if (!std::exchange(first, false))
      out.add("  ", palette::PLAIN);
    out.add(leader.sym, palette::HOD_LEADER_SYMBOL);
    out.add(joined(" ", leader.hodc, "x").view(), palette::HOD_LEADER_COUNT);
  }
}

}  // namespace

void write_summary_lines(const MarketSummary& summary, bool connected,
                         const std::array<tui::SpanSink*, 4>& lines) {
  // The position in the array fixes which line a sink receives; all four pointers are dereferenced
  // unchecked and must not be null.
  status_line(summary, connected, *lines[0]);
  sector_line(summary, *lines[1]);
  dollar_leader_line(summary, *lines[2]);
  hod_line(summary, *lines[3]);
}

void draw_header(const MarketSummary& summary, bool connected, tui::Rect area,
                 tui::Buffer& buffer) {
  tui::Block box;
  box.title_top_left.spans.push_back({std::string(TITLE), palette::PLAIN});
  box.title_bottom_right.spans.push_back({" v" + std::string(VERSION_TEXT) + " ", palette::DIM});
  box.border_style = palette::BORDER;
  tui::render_block(box, area, buffer);

  const tui::Rect inside = tui::block_inner(area);
  if (inside.empty())
    return;
  // A line below the inside has no row: its writer gets an empty one.
  const auto row = [&inside](std::uint16_t i) {
    // With two inside rows, rows 2 and 3 get width 0 while their lines are still built.
    return tui::Rect{inside.x, static_cast<std::uint16_t>(inside.y + i),
                     i < inside.height ? inside.width : std::uint16_t{0}, 1};
  };
  std::array<tui::LineWriter, 4> writers{{
      {row(0), buffer},
      {row(1), buffer},
      {row(2), buffer},
      {row(3), buffer},
  }};
  write_summary_lines(summary, connected, {&writers[0], &writers[1], &writers[2], &writers[3]});
}

}  // namespace scanner
