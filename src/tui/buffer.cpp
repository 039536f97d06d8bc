#include "tui/buffer.hpp"

#include <algorithm>

#include "tui/width.hpp"

namespace tui {

namespace {

void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

void blank(Cell& cell) {
  cell.symbol = " ";
  cell.width = 1;
}

}  // namespace

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

std::size_t Buffer::index_of(std::uint16_t x, std::uint16_t y) const {
  return std::size_t{static_cast<std::uint16_t>(y - area_.y)} * area_.width +
         static_cast<std::uint16_t>(x - area_.x);
}

Cell& Buffer::at(std::uint16_t x, std::uint16_t y) {
  return cells_[index_of(x, y)];
}

const Cell& Buffer::at(std::uint16_t x, std::uint16_t y) const {
  return cells_[index_of(x, y)];
}

void Buffer::put(std::uint16_t x, std::uint16_t y, std::string_view symbol, std::uint8_t width,
                 const Style& style) {
  if (at(x, y).width == 0 && x > area_.x && at(x - 1, y).width == 2)
    blank(at(x - 1, y));
  const std::uint16_t last = x + width - 1;
  if (at(last, y).width == 2 && last + 1 < area_.right())
    blank(at(last + 1, y));

  Cell& cell = at(x, y);
  cell.symbol.assign(symbol);
  cell.width = width;
  cell.style = cell.style.patched(style);
  if (width == 2) {
    Cell& covered = at(x + 1, y);
    covered.symbol.clear();
    covered.width = 0;
    covered.style = cell.style;
  }
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text,
                                 const Style& style, std::uint16_t max_width) {
  if (y < area_.y || y >= area_.bottom() || x < area_.x)
    return x;
  const auto limit = std::min<std::uint32_t>(area_.right(), std::uint32_t{x} + max_width);
  std::uint16_t column = x;
  Cell* last = nullptr;  // the cell of the last character drawn, for combining marks
  std::string symbol;
  lay_out_cells(text, limit > x ? limit - x : 0, [&](char32_t ch, int width) {
    if (width == 0) {
      append_utf8(last->symbol, ch);
      return;
    }
    symbol.clear();
    append_utf8(symbol, ch);
    put(column, y, symbol, static_cast<std::uint8_t>(width), style);
    last = &at(column, y);
    column = static_cast<std::uint16_t>(column + width);
  });
  return column;
}

void Buffer::set_style(Rect area, const Style& style) {
  const Rect clipped = area.intersection(area_);
  for (std::uint16_t y = clipped.y; y < clipped.bottom(); ++y) {
    for (std::uint16_t x = clipped.x; x < clipped.right(); ++x) {
      Cell& cell = at(x, y);
      cell.style = cell.style.patched(style);
    }
  }
}

void Buffer::reset() {
  std::fill(cells_.begin(), cells_.end(), Cell{});
}

}  // namespace tui
