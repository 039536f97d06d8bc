/*
 * Keeps two buffers the size of the screen and sends the backend only the cells that differ
 * between them. draw() paints into buffers_[current_], and write_frame() compares that with the
 * other buffer, which holds the last frame flushed, or no frame yet after a start or a resize. The
 * two change places only after every backend call has succeeded, so a frame that failed is never
 * compared against. redraw_in_full_ overrides the comparison when the screen may no longer match
 * that buffer.
 */
#include "tui/terminal.hpp"

#include <cstdio>
#include <utility>

namespace tui {

namespace {

Rect full_screen(Size size) {
  return {0, 0, size.columns, size.rows};
}

scanner::Unexpected<std::error_code> failure(std::error_code error) {
  return scanner::Unexpected{error};
}

}  // namespace

scanner::Expected<Terminal, std::error_code> Terminal::create(Backend& backend) {
  auto size = backend.size();
  if (!size)
    return failure(size.error());
  return Terminal(backend, *size);
}

Terminal::Terminal(Backend& backend, Size size)
    : backend_(&backend), buffers_{Buffer(full_screen(size)), Buffer(full_screen(size))} {}

Terminal::Terminal(Terminal&& other) noexcept
    : backend_(std::exchange(other.backend_, nullptr)),
      buffers_(std::move(other.buffers_)),
      current_(other.current_),
      cursor_hidden_(std::exchange(other.cursor_hidden_, false)),
      redraw_in_full_(other.redraw_in_full_),
      updates_(std::move(other.updates_)) {}

Terminal& Terminal::operator=(Terminal&& other) noexcept {
  if (this != &other) {
    // Its destructor runs at the end of this block and acts on the old backend, so our members
    // must move into it before the lines below overwrite them.
    Terminal dying(std::move(*this));  // shows our cursor if we hid it
    backend_ = std::exchange(other.backend_, nullptr);
    buffers_ = std::move(other.buffers_);
    current_ = other.current_;
    cursor_hidden_ = std::exchange(other.cursor_hidden_, false);
    redraw_in_full_ = other.redraw_in_full_;
    updates_ = std::move(other.updates_);
  }
  return *this;
}

Terminal::~Terminal() {
  if (backend_ == nullptr || !cursor_hidden_)
    return;
  if (const std::error_code error = show_cursor()) {
    std::fprintf(stderr, "Failed to show the cursor: %s\n", error.message().c_str());
  }
}

std::error_code Terminal::show_cursor() {
  if (std::error_code error = backend_->show_cursor())
    return error;
  if (std::error_code error = backend_->flush())
    return error;
  // Cleared only once the flush has succeeded: after a failure the flag stays set, and the
  // destructor tries again.
  cursor_hidden_ = false;
  return {};
}

void Terminal::forget_screen() {
  redraw_in_full_ = true;
  cursor_hidden_ = false;
}

void Terminal::adopt(Size size) {
  // Both are replaced because write_frame() compares them at the same coordinates, which needs
  // equal sizes.
  buffers_ = {Buffer(full_screen(size)), Buffer(full_screen(size))};
  current_ = 0;
  redraw_in_full_ = true;
}

scanner::Expected<scanner::Ok, std::error_code> Terminal::draw(
    const scanner::Expected<Size, std::error_code>& size,
    const std::function<void(Buffer&)>& paint) {
  if (size && full_screen(*size) != buffers_[current_].area()) {
    adopt(*size);
  }
  Buffer& frame = buffers_[current_];
  frame.reset();
  paint(frame);
  return write_frame();
}

scanner::Expected<scanner::Ok, std::error_code> Terminal::write_frame() {
  const Buffer& frame = buffers_[current_];
  const Buffer& previous = buffers_[1 - current_];
  const Rect area = frame.area();
  updates_.clear();
  for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
    // Most rows are unchanged from frame to frame: one memory compare each.
    if (!redraw_in_full_ && same_cells(frame.row(y), previous.row(y)))
      continue;
    for (std::uint16_t x = area.x; x < area.right(); ++x) {
      const Cell& cell = frame.at(x, y);
      // The right half of a wide character is written with its left half.
      if (cell.width == 0)
        continue;
      // The update holds a pointer to the cell, not a copy, so the frame must stay untouched until
      // backend_->draw() has returned.
      if (redraw_in_full_ || cell != previous.at(x, y))
        updates_.push_back({x, y, &cell});
    }
  }

  // After a failed write the screen's contents are unknown, so the next frame
  // starts again from a cleared screen.
  const auto fail = [this](std::error_code error) {
    redraw_in_full_ = true;
    return failure(error);
  };
  if (redraw_in_full_) {
    if (std::error_code error = backend_->clear())
      return fail(error);
  }
  if (std::error_code error = backend_->draw(updates_))
    return fail(error);
  if (!cursor_hidden_) {
    if (std::error_code error = backend_->hide_cursor())
      return fail(error);
  }
  if (std::error_code error = backend_->flush())
    return fail(error);
  cursor_hidden_ = true;
  redraw_in_full_ = false;
  // With current_ at 0, the frame just shown stays in buffers_[0], and the next is painted into
  // buffers_[1] and compared with it. After a failure this line is not reached, and the same
  // buffer is painted again.
  current_ = 1 - current_;
  return scanner::Ok{};
}

}  // namespace tui
