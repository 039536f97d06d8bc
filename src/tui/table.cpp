#include "tui/table.hpp"

#include <algorithm>

namespace tui {

namespace {

void render_row(const Table& table, const TableRow& row, Rect line, Buffer& buffer) {
  buffer.set_style(line, row.style);
  std::uint32_t x = line.x;
  const std::size_t columns = std::min(table.widths.size(), row.cells.size());
  for (std::size_t column = 0; column < columns && x < line.right(); ++column) {
    const auto room = std::min<std::uint32_t>(table.widths[column], line.right() - x);
    const Span& cell = row.cells[column];
    buffer.set_string(static_cast<std::uint16_t>(x), line.y, cell.text, cell.style,
                      static_cast<std::uint16_t>(room));
    x += std::uint32_t{table.widths[column]} + table.column_spacing;
  }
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
  const std::size_t data_rows = std::min<std::size_t>(table.rows.size(), area.height - 1u);
  for (std::size_t row = 0; row < data_rows; ++row) {
    render_row(table, table.rows[row], line_at(static_cast<std::uint16_t>(row + 1)), buffer);
  }
}

}  // namespace tui
