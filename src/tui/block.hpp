#pragma once
// A box with a single-line border and optional titles on it.

#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "tui/style.hpp"
#include "tui/text.hpp"

namespace tui {

struct Block {
  Line title_top_left{};      // starts right after the top-left corner
  Line title_bottom_right{};  // ends right before the bottom-right corner
  Style border_style{};
};

// Draws the border of `area` with ┌ ┐ └ ┘ │ ─ in the border style, then the
// titles over it, each cut to the space between the corners. The inside is
// left as it is.
void render_block(const Block& block, Rect area, Buffer& buffer);

// The area inside the border of a block drawn over `area` (no margin).
constexpr Rect block_inner(Rect area) {
  return area.inner(1);
}

}  // namespace tui
