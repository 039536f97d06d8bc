#include "tui/buffer.hpp"

#include <algorithm>
#include <array>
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

Buffer::Buffer(const Buffer& other) : area_(other.area_), cells_(other.cells_) {
  if (other.spilled_.empty())
    return;
  for (Cell& cell : cells_)
    cell.keep_text_in(spilled_);
}

Buffer& Buffer::operator=(const Buffer& other) {
  if (this != &other)
    *this = Buffer(other);
  return *this;
}

void Buffer::set_cell(std::uint16_t x, std::uint16_t y, Cell cell) {
  cell.keep_text_in(spilled_);
  cell_at(x, y) = cell;
}

void Buffer::put(std::uint16_t x, std::uint16_t y, char32_t ch, std::uint8_t width,
                 const CellStyle& style) {
  Cell& cell = cell_at(x, y);
  if (cell.width == 0 && x > area_.x && at(x - 1, y).width == 2)
    blank(cell_at(x - 1, y));
  const std::uint16_t last = x + width - 1;
  if (at(last, y).width == 2 && last + 1 < area_.right())
    blank(cell_at(last + 1, y));

  cell.set_char(ch);
  cell.width = width;
  cell.patch_style(style);
  if (width == 2) {
    Cell& covered = cell_at(x + 1, y);
    covered.clear_symbol();
    covered.width = 0;
    covered.set_style(cell.cell_style());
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
  if (limit <= x)
    return {text.substr(0, 0), 0};
  Cell* const line = &cell_at(x, y);
  const CellStyle over(style);
  std::uint16_t column = 0;  // from x
  Cell* last = nullptr;      // the cell of the last character drawn, for combining marks
  return lay_out_cells(text, limit - x, [&](char32_t ch, int width) {
    if (width == 0) {
      last->append_char(ch, spilled_);
      return;
    }
    last = line + column;
    // A narrow character over a narrow one, the usual case, touches no other cell.
    if (width == 1 && last->width == 1) {
      last->set_char(ch);
      last->patch_style(over);
    } else {
      put(static_cast<std::uint16_t>(x + column), y, ch, static_cast<std::uint8_t>(width), over);
    }
    column = static_cast<std::uint16_t>(column + width);
  });
}

void Buffer::fill(std::uint16_t x, std::uint16_t y, std::uint16_t count, char32_t ch,
                  const Style& style) {
  if (y < area_.y || y >= area_.bottom() || x < area_.x || x >= area_.right())
    return;
  count = std::min<std::uint16_t>(count, area_.right() - x);
  if (count == 0)
    return;
  const bool narrow = ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF) && !is_control(ch) &&
                      !is_hidden_format(ch) && char_width(ch) == 1;
  if (!narrow) {
    // Anything else the way text goes, one cell at a time.
    std::array<char, scanner::MAX_UTF8_CHAR_BYTES> utf8{};
    const std::string_view symbol(utf8.data(), scanner::encode_utf8(ch, utf8.data()));
    for (std::uint16_t i = 0; i < count; ++i)
      set_string(static_cast<std::uint16_t>(x + i), y, symbol, style, 1);
    return;
  }
  Cell* const run = &cell_at(x, y);
  // Only the run's two ends can cut a wide character in two.
  if (run[0].width == 0 && x > area_.x && run[-1].width == 2)
    blank(run[-1]);
  if (run[count - 1].width == 2 && x + count < area_.right())
    blank(run[count]);
  const CellStyle over(style);
  Cell glyph;
  glyph.set_char(ch);
  for (std::uint16_t i = 0; i < count; ++i) {
    CellStyle patched = run[i].cell_style();
    patched.patch(over);
    run[i] = glyph;
    run[i].set_style(patched);
  }
}

void Buffer::set_style(Rect area, const Style& style) {
  if (style == Style{})
    return;  // lays nothing over anything
  const Rect clipped = area.intersection(area_);
  if (clipped.empty())
    return;
  const CellStyle over(style);
  for (std::uint16_t y = clipped.y; y < clipped.bottom(); ++y) {
    Cell* const line = &cell_at(clipped.x, y);
    for (std::uint16_t i = 0; i < clipped.width; ++i)
      line[i].patch_style(over);
  }
}

void Buffer::reset() {
  spilled_.clear();
  if (cells_.empty())
    return;
  // Blanks are copied in doubling blocks, not with std::fill, which reloads
  // its value for every cell (docs/performance-history.md has the figures).
  cells_.front() = Cell{};
  for (std::size_t done = 1; done < cells_.size(); done *= 2) {
    const std::size_t count = std::min(done, cells_.size() - done);
    std::copy_n(cells_.begin(), count, cells_.begin() + static_cast<std::ptrdiff_t>(done));
  }
}

bool same_cells(std::span<const Cell> a, std::span<const Cell> b) {
  if (a.size() != b.size())
    return false;
  // Cells have no padding and zeroed spare text bytes, so equal bytes are
  // equal values; only differing bytes need a closer look.
  return a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0 ||
         std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace tui
