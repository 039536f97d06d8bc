#pragma once
// A full-screen terminal drawn frame by frame: each frame is painted into a
// fresh buffer, and only the cells that differ from the previous frame are
// written to the backend.

#include <array>
#include <functional>
#include <system_error>

#include "common/expected.hpp"
#include "tui/backend.hpp"
#include "tui/buffer.hpp"

namespace tui {

class Terminal {
 public:
  // Queries the size once and sets up a full-screen viewport of that size.
  // The backend must outlive the terminal.
  static scanner::Expected<Terminal, std::error_code> create(Backend& backend);

  Terminal(Terminal&& other) noexcept;
  Terminal& operator=(Terminal&& other) noexcept;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  // Shows the cursor again if this terminal hid it; a failure is reported on
  // standard error, as there is no caller left to return it to.
  ~Terminal();

  // Draws one frame at `size`, as the caller has just read it from this
  // terminal's backend (it needs it too: one read a frame). A changed size is
  // adopted first: the screen is cleared and the frame written in full. Then
  // `paint` fills a blank buffer of the whole screen, the changed cells are
  // written, the cursor is hidden (once), and the output is flushed. A size
  // that could not be read keeps the last known one; only failed output is an
  // error.
  scanner::Expected<scanner::Ok, std::error_code> draw(
      const scanner::Expected<Size, std::error_code>& size,
      const std::function<void(Buffer&)>& paint);

  // Shows the cursor now (written and flushed).
  std::error_code show_cursor();

  // Forgets what the screen shows, for when another program has written to
  // it (and may have shown the cursor): the next draw clears the screen,
  // writes every cell and hides the cursor again.
  void forget_screen();

  // The full-screen area frames are painted into.
  Rect area() const { return buffers_[current_].area(); }

 private:
  Terminal(Backend& backend, Size size);

  void adopt(Size size);
  scanner::Expected<scanner::Ok, std::error_code> write_frame();

  Backend* backend_;  // null once moved from
  std::array<Buffer, 2> buffers_;
  std::size_t current_ = 0;  // the buffer the next frame is painted into
  bool cursor_hidden_ = false;
  bool redraw_in_full_ = false;
  std::vector<CellUpdate> updates_;  // reused from frame to frame
};

}  // namespace tui
