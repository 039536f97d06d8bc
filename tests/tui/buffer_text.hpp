#pragma once
// Reading a buffer back as text, for assertions on whole rows.

#include <string>

#include "tui/buffer.hpp"

namespace tui::testing {

// The symbols of one row, left to right; a wide character appears once.
inline std::string row_text(const Buffer& buffer, std::uint16_t y) {
  std::string text;
  const Rect area = buffer.area();
  for (std::uint16_t x = area.x; x < area.right(); ++x)
    text += buffer.at(x, y).symbol();
  return text;
}

}  // namespace tui::testing
