#pragma once
// A table of fixed-width columns: a header row and data rows, one line each.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "tui/style.hpp"
#include "tui/text.hpp"

namespace tui {

struct TableRow {
  std::vector<Span> cells{};  // one per column; extra cells are not shown
  Style style{};              // covers the row's whole width, gaps included
};

struct Table {
  std::vector<std::uint16_t> widths{};  // of each column, in cells
  std::uint16_t column_spacing = 1;     // blank cells between adjacent columns
  TableRow header{};
  std::vector<TableRow> rows{};
};

// Draws the header on the first row of `area` and the rows below it, as many
// as fit. Each row's style covers the full width of `area` on its line; each
// cell's style is laid over it, and each cell is cut at its column's width.
void render_table(const Table& table, Rect area, Buffer& buffer);

// One cell of a row drawn by render_table_row: text the caller keeps.
struct TableCell {
  std::string_view text{};  // UTF-8
  Style style{};
};

// Draws one row as render_table draws each of its rows, on the line
// `line`, with columns of `widths` apart by `column_spacing`: for a caller
// that builds each row's texts in place rather than as a Table.
void render_table_row(std::span<const std::uint16_t> widths, std::uint16_t column_spacing,
                      std::span<const TableCell> cells, const Style& row_style, Rect line,
                      Buffer& buffer);

}  // namespace tui
