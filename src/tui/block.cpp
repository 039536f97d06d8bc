/*
 * Paints a border row by row into the part of the area that lies inside the buffer, then lays the
 * titles over its top and bottom lines. Clipping comes first, so a block reaching past the buffer
 * gets its border around the visible part.
 */
#include "tui/block.hpp"

#include <algorithm>
#include <string_view>

namespace tui {

namespace {

// The order decides for thin boxes: in a single row, top and bottom are both true and the top
// corners win.
char32_t border_glyph(bool top, bool bottom, bool left, bool right) {
  if (top && left)
    return U'┌';
  if (top && right)
    return U'┐';
  if (bottom && left)
    return U'└';
  if (bottom && right)
    return U'┘';
  if (top || bottom)
    return U'─';
  return U'│';
}

}  // namespace

void render_block(const Block& block, Rect area, Buffer& buffer) {
  area = area.intersection(buffer.area());
  if (area.empty())
    return;
  // Needs the empty check above, since a zero width or height has no last column or row.
  const std::uint16_t last_column = area.right() - 1;
  const std::uint16_t last_row = area.bottom() - 1;
  const Style& style = block.border_style;
  // Each row: its left edge, the run between (a line on the top and bottom
  // rows, untouched inside), its right edge.
  for (std::uint16_t y = area.y; y <= last_row; ++y) {
    const bool top = y == area.y;
    const bool bottom = y == last_row;
    buffer.fill(area.x, y, 1, border_glyph(top, bottom, true, area.width == 1), style);
    if (area.width == 1)
      continue;
    if (top || bottom) {
      buffer.fill(static_cast<std::uint16_t>(area.x + 1), y,
                  static_cast<std::uint16_t>(area.width - 2),
                  border_glyph(top, bottom, false, false), style);
    }
    buffer.fill(last_column, y, 1, border_glyph(top, bottom, false, true), style);
  }

  if (area.width <= 2)
    return;
  const auto between_corners = static_cast<std::uint16_t>(area.width - 2);
  render_line(block.title_top_left,
              {static_cast<std::uint16_t>(area.x + 1), area.y, between_corners, 1}, buffer);
  // Measured first to align it right: in a box 10 wide at x 0, a title of 4 covers columns 5 to 8,
  // and one of 12 is cut to 8 and starts at 1. In a one-row box it overwrites the top title where
  // they meet.
  const auto title_width = static_cast<std::uint16_t>(
      std::min<std::size_t>(block.title_bottom_right.width(), between_corners));
  render_line(block.title_bottom_right,
              {static_cast<std::uint16_t>(last_column - title_width), last_row, title_width, 1},
              buffer);
}

}  // namespace tui
