#include "ui/scanner_table.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "tui/table.hpp"
#include "tui/width.hpp"
#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/palette.hpp"
#include "ui/value_styles.hpp"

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

// The widths of `columns`, as the toolkit's rows take them.
template <std::size_t ColumnCount>
constexpr std::array<std::uint16_t, ColumnCount> widths_of(
    const std::array<Column, ColumnCount>& columns) {
  std::array<std::uint16_t, ColumnCount> widths{};
  for (std::size_t i = 0; i < ColumnCount; ++i)
    widths[i] = columns[i].width;
  return widths;
}

// One row's cells, formatted in place each frame: no allocation per cell.
template <std::size_t ColumnCount>
class RowCells {
 public:
  // A number cell: `append` writes the text, which is then right-aligned in
  // `width` characters after the leading blank.
  template <class Append, class Value>
  void number(Append append, const Value& value, std::size_t width,
              tui::Style style = palette::PLAIN) {
    CellText& text = next(style);
    append(text, value);
    right_align(text, width);
  }

  // The symbol cell, built from no more of the symbol than its column shows:
  // a symbol from the feed may be of any length.
  void symbol(std::string_view sym) {
    constexpr std::uint16_t SYMBOL_CELLS = LIVE_COLUMNS[0].width - 1;  // after the leading blank
    static_assert(AFTER_HOURS_COLUMNS[0].width == LIVE_COLUMNS[0].width);
    append_symbol_cell(next(palette::SYMBOL), tui::fit_to_width(sym, SYMBOL_CELLS).text);
  }

  std::span<const tui::TableCell> cells() {
    for (std::size_t i = 0; i < count_; ++i)
      cells_[i].text = texts_[i].view();
    return std::span(cells_).first(count_);
  }

 private:
  CellText& next(tui::Style style) {
    cells_[count_].style = style;
    return texts_[count_++];
  }

  std::array<CellText, ColumnCount> texts_;
  std::array<tui::TableCell, ColumnCount> cells_{};
  std::size_t count_ = 0;
};

void live_cells(const SymbolRow& row, RowCells<LIVE_COLUMNS.size()>& cells) {
  cells.symbol(row.sym);
  cells.number(append_price, row.last, 7);
  cells.number(append_change, row.chg, 7, sign_style(row.chg));
  cells.number(append_count, row.vol, 7);
  cells.number(append_ratio, row.rvol, 6, relative_volume_style(row.rvol));
  cells.number(append_change, row.gap, 7, sign_style(row.gap));
  cells.number(append_price, row.hod, 7);
  cells.number(append_integer, row.hodc, 6, hod_count_style(row.hodc));
  cells.number(append_dollars, row.dvol, 7);
  cells.number(append_count, row.vpm, 6);
}

void after_hours_cells(const AhRow& row, RowCells<AFTER_HOURS_COLUMNS.size()>& cells) {
  cells.symbol(row.sym);
  cells.number(append_price, row.last, 7);
  cells.number(append_change, row.chg, 7, sign_style(row.chg));
  cells.number(append_price, row.prev, 7, palette::DIM);
  cells.number(append_count, row.vol, 7);
  cells.number(append_dollars, row.dvol, 7);
}

// The first row of the window: the scroll position, or the last row of the
// view when the position lies beyond it.
std::size_t window_start(std::uint64_t scroll_offset, std::size_t row_count) {
  const std::uint64_t last = row_count == 0 ? 0 : row_count - 1;
  return static_cast<std::size_t>(std::min(scroll_offset, last));
}

// How many of the view's rows, from the window's first, a table area shows.
std::size_t shown_rows(std::size_t first, std::size_t row_count, tui::Rect area) {
  if (area.height <= layout::TABLE_HEADER_HEIGHT)
    return 0;
  const std::size_t visible_rows = area.height - layout::TABLE_HEADER_HEIGHT;
  return std::min(row_count - std::min(first, row_count), visible_rows);
}

template <class Row, std::size_t ColumnCount, class CellsOf>
void paint_table(std::span<const Row* const> view, std::uint64_t scroll_offset,
                 const std::array<Column, ColumnCount>& columns, tui::Style header_style,
                 CellsOf cells_of, tui::Rect area, tui::Buffer& buffer) {
  constexpr std::uint16_t COLUMN_SPACING = 1;
  if (area.empty())
    return;
  const std::size_t first = window_start(scroll_offset, view.size());
  const std::size_t shown = shown_rows(first, view.size(), area);

  area = area.intersection(buffer.area());
  if (area.empty())
    return;
  const auto line_at = [&](std::size_t row) {
    return tui::Rect{area.x, static_cast<std::uint16_t>(area.y + row), area.width, 1};
  };
  const auto widths = widths_of(columns);

  std::array<tui::TableCell, ColumnCount> header;
  for (std::size_t i = 0; i < ColumnCount; ++i)
    header[i] = {columns[i].header, palette::PLAIN};
  tui::render_table_row(widths, COLUMN_SPACING, header, header_style, line_at(0), buffer);

  const std::size_t drawn = std::min<std::size_t>(shown, area.height - 1u);
  for (std::size_t i = 0; i < drawn; ++i) {
    // Shading counts from the top of the window, so the top row is never shaded.
    const tui::Style background = i % 2 == 0 ? palette::PLAIN_ROW : palette::SHADED_ROW;
    RowCells<ColumnCount> cells;
    cells_of(*view[first + i], cells);
    tui::render_table_row(widths, COLUMN_SPACING, cells.cells(), background, line_at(i + 1),
                          buffer);
  }
}

}  // namespace

void prefetch_live_window(std::span<const SymbolRow* const> view, std::uint64_t scroll_offset,
                          tui::Rect area) {
  constexpr std::size_t LINE = 64;
  const std::size_t first = window_start(scroll_offset, view.size());
  const std::size_t shown = shown_rows(first, view.size(), area);
  for (std::size_t i = first; i < first + shown; ++i) {
    const auto* bytes = reinterpret_cast<const char*>(view[i]);
    for (std::size_t offset = 0; offset < sizeof(SymbolRow); offset += LINE)
      __builtin_prefetch(bytes + offset);
  }
}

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

}  // namespace scanner
