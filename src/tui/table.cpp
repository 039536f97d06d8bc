/*
 * Paints a whole Table, or one row of cells the caller holds, into a Buffer. Both ways clip their
 * rectangle to the buffer and stop when nothing is left. Single lines then go to a shared row
 * painter, which walks the columns from left to right.
 */
#include "tui/table.hpp"

#include <algorithm>

namespace tui {

namespace {

// `TextCell` is Span (a Table's rows) or TableCell (rows drawn one by one).
template <class TextCell>
void render_row(std::span<const std::uint16_t> widths, std::uint16_t column_spacing,
                std::span<const TextCell> cells, const Style& row_style, Rect line,
                Buffer& buffer) {
  buffer.set_style(line, row_style);
  // Held in 32 bits so that adding wide columns cannot wrap past 65535 back to the left.
  std::uint32_t x = line.x;
  const std::size_t columns = std::min(widths.size(), cells.size());
  for (std::size_t column = 0; column < columns && x < line.right(); ++column) {
    // The loop condition keeps x below the right edge, so the subtraction cannot wrap. With widths
    // 10 and 10, spacing 1 and a 15-cell line from x 0, the second column starts at 11 and gets 4
    // cells.
    const auto room = std::min<std::uint32_t>(widths[column], line.right() - x);
    const TextCell& cell = cells[column];
    buffer.set_string(static_cast<std::uint16_t>(x), line.y, cell.text, cell.style,
                      static_cast<std::uint16_t>(room));
    x += std::uint32_t{widths[column]} + column_spacing;
  }
}

void render_row(const Table& table, const TableRow& row, Rect line, Buffer& buffer) {
  render_row<Span>(table.widths, table.column_spacing, row.cells, row.style, line, buffer);
}

}  // namespace

void render_table(const Table& table, Rect area, Buffer& buffer) {
  area = area.intersection(buffer.area());
  if (area.empty())
    return;
  const auto line_at = [&](std::uint16_t row) {
    return Rect{area.x, static_cast<std::uint16_t>(area.y + row), area.width, 1};
  };
  render_row(table, table.header, line_at(0), buffer);
  // The area is not empty here, so a height of 1 leaves no data rows instead of wrapping.
  const std::size_t data_rows = std::min<std::size_t>(table.rows.size(), area.height - 1u);
  for (std::size_t row = 0; row < data_rows; ++row) {
    render_row(table, table.rows[row], line_at(static_cast<std::uint16_t>(row + 1)), buffer);
  }
}

void render_table_row(std::span<const std::uint16_t> widths, std::uint16_t column_spacing,
                      std::span<const TableCell> cells, const Style& row_style, Rect line,
                      Buffer& buffer) {
  line.height = std::min<std::uint16_t>(line.height, 1);
  line = line.intersection(buffer.area());
  if (line.empty())
    return;
  render_row(widths, column_spacing, cells, row_style, line, buffer);
}

}  // namespace tui
