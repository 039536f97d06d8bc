#include "ui/scanner_table.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tui/table.hpp"
#include "tui/width.hpp"
#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/palette.hpp"
#include "ui/tabs.hpp"
#include "ui/value_styles.hpp"
#include "ui/view.hpp"

namespace scanner {

namespace {

struct Column {
  std::string_view header;  // exactly as wide as the column
  std::uint16_t width;
};

// The field texts are right-aligned in the column's width less the leading
// blank of every cell.
constexpr std::array<Column, 10> LIVE_COLUMNS{{
    {" Sym   ", 7},
    {" Last   ", 8},
    {" Chg%   ", 8},
    {" Vol    ", 8},
    {" RVol  ", 7},
    {" Gap%   ", 8},
    {" HOD    ", 8},
    {" HOD#  ", 7},
    {" $Vol   ", 8},
    {" VPM   ", 7},
}};

constexpr std::array<Column, 6> AFTER_HOURS_COLUMNS{{
    {" Sym   ", 7},
    {" Last   ", 8},
    {" Chg%   ", 8},
    {" Prev   ", 8},
    {" Vol    ", 8},
    {" $Vol   ", 8},
}};

tui::Span cell(std::string text, tui::Style style = palette::PLAIN) {
  return {std::move(text), style};
}

// The symbol cell, built from no more of the symbol than its column shows:
// a symbol from the feed may be of any length.
std::string symbol_cell_of(std::string_view sym) {
  constexpr std::uint16_t SYMBOL_CELLS = LIVE_COLUMNS[0].width - 1;  // after the leading blank
  static_assert(AFTER_HOURS_COLUMNS[0].width == LIVE_COLUMNS[0].width);
  return symbol_cell(tui::fit_to_width(sym, SYMBOL_CELLS).text);
}

std::vector<tui::Span> live_cells(const SymbolRow& row) {
  return {
      cell(symbol_cell_of(row.sym), palette::SYMBOL),
      cell(right_aligned_cell(format_price(row.last), 7)),
      cell(right_aligned_cell(format_change(row.chg), 7), sign_style(row.chg)),
      cell(right_aligned_cell(format_count(row.vol), 7)),
      cell(right_aligned_cell(format_ratio(row.rvol), 6), relative_volume_style(row.rvol)),
      cell(right_aligned_cell(format_change(row.gap), 7), sign_style(row.gap)),
      cell(right_aligned_cell(format_price(row.hod), 7)),
      cell(right_aligned_cell(std::to_string(row.hodc), 6), hod_count_style(row.hodc)),
      cell(right_aligned_cell(format_dollars(row.dvol), 7)),
      cell(right_aligned_cell(format_count(row.vpm), 6)),
  };
}

std::vector<tui::Span> after_hours_cells(const AhRow& row) {
  return {
      cell(symbol_cell_of(row.sym), palette::SYMBOL),
      cell(right_aligned_cell(format_price(row.last), 7)),
      cell(right_aligned_cell(format_change(row.chg), 7), sign_style(row.chg)),
      cell(right_aligned_cell(format_price(row.prev), 7), palette::DIM),
      cell(right_aligned_cell(format_count(row.vol), 7)),
      cell(right_aligned_cell(format_dollars(row.dvol), 7)),
  };
}

// The first row of the window: the scroll position, or the last row of the
// view when the position lies beyond it.
std::size_t window_start(std::uint64_t scroll_offset, std::size_t row_count) {
  const std::uint64_t last = row_count == 0 ? 0 : row_count - 1;
  return static_cast<std::size_t>(std::min(scroll_offset, last));
}

template <class Row, std::size_t ColumnCount, class CellsOf>
void paint_table(std::span<const Row* const> view, std::uint64_t scroll_offset,
                 const std::array<Column, ColumnCount>& columns, tui::Style header_style,
                 CellsOf cells_of, tui::Rect area, tui::Buffer& buffer) {
  if (area.empty())
    return;
  tui::Table table;
  table.column_spacing = 1;
  table.header.style = header_style;
  for (const Column& column : columns) {
    table.widths.push_back(column.width);
    table.header.cells.push_back(cell(std::string(column.header)));
  }

  const std::size_t first = window_start(scroll_offset, view.size());
  const std::size_t visible_rows = area.height - layout::TABLE_HEADER_HEIGHT;
  const std::size_t shown = std::min(view.size() - std::min(first, view.size()), visible_rows);
  table.rows.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    // Shading counts from the top of the window, so the top row is never shaded.
    const tui::Style background = i % 2 == 0 ? palette::PLAIN_ROW : palette::SHADED_ROW;
    table.rows.push_back({cells_of(*view[first + i]), background});
  }
  tui::render_table(table, area, buffer);
}

}  // namespace

TableFigures draw_live_table(std::span<const SymbolRow* const> view, std::uint64_t scroll_offset,
                             tui::Rect area, tui::Buffer& buffer) {
  paint_table(view, scroll_offset, LIVE_COLUMNS, palette::LIVE_HEADER, live_cells, area, buffer);
  return {view.size(), scroll_offset};
}

TableFigures draw_after_hours_table(std::span<const AhRow* const> view, std::uint64_t scroll_offset,
                                    tui::Rect area, tui::Buffer& buffer) {
  paint_table(view, scroll_offset, AFTER_HOURS_COLUMNS, palette::AFTER_HOURS_HEADER,
              after_hours_cells, area, buffer);
  return {view.size(), scroll_offset};
}

TableFigures draw_scanner_table(const MarketState& state, tui::Rect area, tui::Buffer& buffer) {
  const std::uint64_t scroll_offset = state.view.scroll_offset;
  if (is_live(tab_at(state.view.active_tab))) {
    return draw_live_table(live_view_rows(state), scroll_offset, area, buffer);
  }
  return draw_after_hours_table(after_hours_view_rows(state), scroll_offset, area, buffer);
}

}  // namespace scanner
