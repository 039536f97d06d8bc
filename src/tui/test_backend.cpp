/*
 * Applies each backend call to a buffer in memory at once, counting draws, clears, flushes and
 * size queries. flush() moves no cells: it only counts and returns an error if one was set
 * beforehand. Such an error is handed out once and then forgotten, so the call after it succeeds.
 */
#include "tui/test_backend.hpp"

#include <algorithm>
#include <utility>

namespace tui {

namespace {

Rect full_screen(Size size) {
  return {0, 0, size.columns, size.rows};
}

}  // namespace

TestBackend::TestBackend(Size size) : size_(size), screen_(full_screen(size)) {}

std::error_code TestBackend::draw(std::span<const CellUpdate> updates) {
  ++draw_calls_;
  const Rect area = screen_.area();
  for (const CellUpdate& update : updates) {
    // Updates outside the screen are dropped and not counted.
    if (update.x >= area.right() || update.y >= area.bottom())
      continue;
    ++cells_drawn_;
    screen_.set_cell(update.x, update.y, *update.cell);
    // A wide character puts an empty cell of width 0 to its right, which adds nothing to
    // row_text(). On 80 columns one at x = 79 gets none, as 80 is past the edge.
    if (update.cell->width == 2 && update.x + 1 < area.right()) {
      screen_.set_cell(update.x + 1, update.y, Cell{"", 0, update.cell->style()});
    }
  }
  return {};
}

std::error_code TestBackend::hide_cursor() {
  cursor_hidden_ = true;
  return {};
}

std::error_code TestBackend::show_cursor() {
  cursor_hidden_ = false;
  return {};
}

std::error_code TestBackend::clear() {
  ++clears_;
  screen_.reset();
  return {};
}

std::error_code TestBackend::flush() {
  ++flushes_;
  if (flush_error_)
    return *std::exchange(flush_error_, std::nullopt);
  return {};
}

scanner::Expected<Size, std::error_code> TestBackend::size() {
  ++size_reads_;
  if (size_error_)
    return scanner::Unexpected{*std::exchange(size_error_, std::nullopt)};
  return size_;
}

std::string TestBackend::row_text(std::uint16_t row) const {
  std::string text;
  for (std::uint16_t x = 0; x < size_.columns; ++x)
    text += screen_.at(x, row).symbol();
  return text;
}

void TestBackend::resize(Size size) {
  Buffer resized(full_screen(size));
  // size_ must keep the old size until the copy is done. Going from 80x24 to 100x20 copies 80
  // columns of 20 rows.
  for (std::uint16_t y = 0; y < std::min(size.rows, size_.rows); ++y) {
    for (std::uint16_t x = 0; x < std::min(size.columns, size_.columns); ++x) {
      resized.set_cell(x, y, screen_.at(x, y));
    }
  }
  size_ = size;
  screen_ = std::move(resized);
}

void TestBackend::reset_counters() {
  cells_drawn_ = draw_calls_ = clears_ = flushes_ = size_reads_ = 0;
}

}  // namespace tui
