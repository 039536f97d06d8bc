#pragma once
// A rectangle of cells that a frame is painted into.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tui/cell.hpp"
#include "tui/rect.hpp"
#include "tui/spilled_symbols.hpp"
#include "tui/style.hpp"
#include "tui/width.hpp"

namespace tui {

class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(Rect area);
  // A copy holds its own copies of spilled texts.
  Buffer(const Buffer& other);
  Buffer& operator=(const Buffer& other);
  Buffer(Buffer&&) noexcept = default;
  Buffer& operator=(Buffer&&) noexcept = default;
  ~Buffer() = default;

  const Rect& area() const { return area_; }
  // The cell at absolute position (x, y), which must lie inside area().
  const Cell& at(std::uint16_t x, std::uint16_t y) const { return cells_[index_of(x, y)]; }
  // Copies `cell` to (x, y), inside area(), with its text: `cell` may come
  // from another buffer, which may then be reset.
  void set_cell(std::uint16_t x, std::uint16_t y, Cell cell);
  // The cells of row `y` (absolute), which must lie inside area().
  std::span<const Cell> row(std::uint16_t y) const {
    return std::span(cells_).subspan(index_of(area_.x, y), area_.width);
  }

  // Writes `text` from (x, y) to the right, laying `style` over each cell's
  // style (see Style::patched), stopping before `max_width` cells are exceeded
  // or the buffer's right edge; a wide character that would not fit whole is
  // not drawn. Characters become cells as lay_out_cells (width.hpp) says:
  // combining marks join the preceding character's cell, a few at most;
  // control and hidden format characters are dropped, so text can never move
  // the terminal's cursor nor turn its writing direction.
  // Returns the column after the last cell written.
  std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text,
                           const Style& style, std::uint16_t max_width = UINT16_MAX);
  // As set_string, but returns the part of `text` drawn and its width, for a
  // caller that must know whether the text was cut.
  FittedText draw_text(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style,
                       std::uint16_t max_width = UINT16_MAX);

  // Writes the one character `ch` into `count` cells from (x, y) to the
  // right, stopping at the buffer's right edge: what set_string does for each
  // of them in turn, at the cost of one cell copy each for a narrow character.
  void fill(std::uint16_t x, std::uint16_t y, std::uint16_t count, char32_t ch, const Style& style);

  // Lays `style` over every cell of `area` (see Style::patched).
  void set_style(Rect area, const Style& style);

  // Every cell back to a blank in the default style.
  void reset();

  const std::vector<Cell>& cells() const { return cells_; }

 private:
  Cell& cell_at(std::uint16_t x, std::uint16_t y) { return cells_[index_of(x, y)]; }
  std::size_t index_of(std::uint16_t x, std::uint16_t y) const {
    return std::size_t{static_cast<std::uint16_t>(y - area_.y)} * area_.width +
           static_cast<std::uint16_t>(x - area_.x);
  }
  // Writes character `ch` of `width` 1 or 2 at (x, y), blanking the other half
  // of any wide character it partly covers (draw_text writes a narrow
  // character over a narrow one itself).
  void put(std::uint16_t x, std::uint16_t y, char32_t ch, std::uint8_t width,
           const CellStyle& style);

  Rect area_{};
  std::vector<Cell> cells_;
  SpilledSymbols spilled_;  // the texts too long for their cells
};

// Whether two rows hold the same cells, compared as memory: the check that
// lets an unchanged row be skipped without looking at its cells one by one.
// Rows whose memory differs are compared cell by cell, which only spilled
// texts (equal texts at different addresses) can make equal.
bool same_cells(std::span<const Cell> a, std::span<const Cell> b);

}  // namespace tui
