#include "tui/buffer.hpp"

#include <algorithm>
#include <cstring>

#include "tui/width.hpp"

namespace tui {

namespace {

void blank(Cell& cell) {
  cell.set_char(U' ');
  cell.width = 1;
}

}  // namespace

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

void Buffer::put(std::uint16_t x, std::uint16_t y, char32_t ch, std::uint8_t width,
                 const Style& style) {
  Cell& cell = at(x, y);
  // A narrow character over a narrow one, the usual case, touches no other cell.
  if (width != 1 || cell.width != 1) {
    if (cell.width == 0 && x > area_.x && at(x - 1, y).width == 2)
      blank(at(x - 1, y));
    const std::uint16_t last = x + width - 1;
    if (at(last, y).width == 2 && last + 1 < area_.right())
      blank(at(last + 1, y));
  }

  cell.set_char(ch);
  cell.width = width;
  cell.style.patch(style);
  if (width == 2) {
    Cell& covered = at(x + 1, y);
    covered.set_symbol({});
    covered.width = 0;
    covered.style = cell.style;
  }
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text,
                                 const Style& style, std::uint16_t max_width) {
  return static_cast<std::uint16_t>(x + draw_text(x, y, text, style, max_width).width);
}

FittedText Buffer::draw_text(std::uint16_t x, std::uint16_t y, std::string_view text,
                             const Style& style, std::uint16_t max_width) {
  if (y < area_.y || y >= area_.bottom() || x < area_.x)
    return {text.substr(0, 0), 0};
  const auto limit = std::min<std::uint32_t>(area_.right(), std::uint32_t{x} + max_width);
  std::uint16_t column = x;
  Cell* last = nullptr;  // the cell of the last character drawn, for combining marks
  return lay_out_cells(text, limit > x ? limit - x : 0, [&](char32_t ch, int width) {
    if (width == 0) {
      last->append_char(ch);
      return;
    }
    put(column, y, ch, static_cast<std::uint8_t>(width), style);
    last = &at(column, y);
    column = static_cast<std::uint16_t>(column + width);
  });
}

void Buffer::set_style(Rect area, const Style& style) {
  if (style == Style{})
    return;  // lays nothing over anything
  const Rect clipped = area.intersection(area_);
  for (std::uint16_t y = clipped.y; y < clipped.bottom(); ++y) {
    for (std::uint16_t x = clipped.x; x < clipped.right(); ++x) {
      at(x, y).style.patch(style);
    }
  }
}

void Buffer::reset() {
  if (cells_.empty())
    return;
  // Blanks are copied in doubling blocks, not with std::fill, which reloads
  // its value for every cell (bench/README.md has the figures).
  cells_.front() = Cell{};
  for (std::size_t done = 1; done < cells_.size(); done *= 2) {
    const std::size_t count = std::min(done, cells_.size() - done);
    std::copy_n(cells_.begin(), count, cells_.begin() + static_cast<std::ptrdiff_t>(done));
  }
}

bool same_cells(std::span<const Cell> a, std::span<const Cell> b) {
  // Cells have no padding and zeroed spare text bytes, so equal bytes are
  // exactly equal values.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

}  // namespace tui
