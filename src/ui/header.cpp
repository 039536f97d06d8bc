#include "ui/header.hpp"

#include <string>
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
constexpr std::size_t SECTOR_NAME_CHARACTERS = 12;

void add(tui::Line& line, std::string text, tui::Style style = palette::PLAIN) {
  line.spans.push_back({std::move(text), style});
}

tui::Line status_line(const MarketSummary& summary, bool connected) {
  tui::Line line;
  add(line, "●", connected ? palette::CONNECTED : palette::DISCONNECTED);
  add(line, std::string(connected ? " Connected" : " Disconnected") + "  │  " +
                std::to_string(summary.symbol_count) + " symbols  │  ");
  add(line, "▲ " + std::to_string(summary.up_count), palette::RISING);
  add(line, "  ");
  add(line, "▼ " + std::to_string(summary.down_count), palette::FALLING);
  add(line, "  ");
  add(line, "─ " + std::to_string(summary.flat_count), palette::DIM);
  return line;
}

tui::Line sector_line(const MarketSummary& summary) {
  tui::Line line;
  add(line, "Sectors:  ", palette::DIM);
  if (summary.top_sectors.empty()) {
    add(line, "no data", palette::DIM);
    return line;
  }
  bool first = true;
  for (const SectorMove& move : summary.top_sectors) {
    if (!std::exchange(first, false))
      add(line, std::string(LEADER_SEPARATOR));
    add(line, std::string(first_characters(move.sector, SECTOR_NAME_CHARACTERS)) + " ");
    add(line, format_change(move.average_change), sign_style(move.average_change));
  }
  return line;
}

tui::Line dollar_leader_line(const MarketSummary& summary) {
  tui::Line line;
  add(line, "$ Leaders:  ", palette::DIM);
  if (summary.dollar_leaders.empty()) {
    add(line, "no data", palette::DIM);
    return line;
  }
  bool first = true;
  for (const DollarLeader& leader : summary.dollar_leaders) {
    if (!std::exchange(first, false))
      add(line, std::string(LEADER_SEPARATOR));
    add(line, std::string(leader.sym), palette::LEADER_SYMBOL);
    add(line, " " + format_dollars(leader.dvol));
  }
  return line;
}

tui::Line hod_line(const MarketSummary& summary) {
  tui::Line line;
  add(line, "HOD Breaks:  ", palette::DIM);
  add(line, std::to_string(summary.hod_count) + " symbols");
  if (summary.hod_leaders.empty())
    return line;
  add(line, "  ·  Top: ");
  bool first = true;
  for (const HodLeader& leader : summary.hod_leaders) {
    if (!std::exchange(first, false))
      add(line, "  ");
    add(line, std::string(leader.sym), palette::HOD_LEADER_SYMBOL);
    add(line, " " + std::to_string(leader.hodc) + "x", palette::HOD_LEADER_COUNT);
  }
  return line;
}

}  // namespace

std::array<tui::Line, 4> summary_lines(const MarketSummary& summary, bool connected) {
  return {status_line(summary, connected), sector_line(summary), dollar_leader_line(summary),
          hod_line(summary)};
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
  const auto lines = summary_lines(summary, connected);
  for (std::uint16_t i = 0; i < lines.size() && i < inside.height; ++i) {
    tui::render_line(lines[i],
                     {inside.x, static_cast<std::uint16_t>(inside.y + i), inside.width, 1}, buffer);
  }
}

void draw_header(const MarketState& state, tui::Rect area, tui::Buffer& buffer) {
  draw_header(summarize_market(state), state.connected, area, buffer);
}

}  // namespace scanner
