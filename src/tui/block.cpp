#include "tui/block.hpp"

#include <algorithm>
#include <string_view>

namespace tui {

namespace {

std::string_view border_glyph(bool top, bool bottom, bool left, bool right) {
  if (top && left)
    return "┌";
  if (top && right)
    return "┐";
  if (bottom && left)
    return "└";
  if (bottom && right)
    return "┘";
  if (top || bottom)
    return "─";
  return "│";
}

}  // namespace

void render_block(const Block& block, Rect area, Buffer& buffer) {
  area = area.intersection(buffer.area());
  if (area.empty())
    return;
  const std::uint16_t last_column = area.right() - 1;
  const std::uint16_t last_row = area.bottom() - 1;
  for (std::uint16_t y = area.y; y <= last_row; ++y) {
    const bool top = y == area.y;
    const bool bottom = y == last_row;
    for (std::uint16_t x = area.x; x <= last_column; ++x) {
      const bool left = x == area.x;
      const bool right = x == last_column;
      if (!(top || bottom || left || right)) {
        x = static_cast<std::uint16_t>(last_column - 1);  // jump to the right side
        continue;
      }
      buffer.set_string(x, y, border_glyph(top, bottom, left, right), block.border_style, 1);
    }
  }

  if (area.width <= 2)
    return;
  const auto between_corners = static_cast<std::uint16_t>(area.width - 2);
  render_line(block.title_top_left,
              {static_cast<std::uint16_t>(area.x + 1), area.y, between_corners, 1}, buffer);
  const auto title_width = static_cast<std::uint16_t>(
      std::min<std::size_t>(block.title_bottom_right.width(), between_corners));
  render_line(block.title_bottom_right,
              {static_cast<std::uint16_t>(last_column - title_width), last_row, title_width, 1},
              buffer);
}

}  // namespace tui
