#pragma once
// A backend that draws into memory, for tests: the screen as cells, plus
// counts of what was asked of it.

#include <optional>
#include <string>

#include "tui/backend.hpp"

namespace tui {

class TestBackend final : public Backend {
 public:
  explicit TestBackend(Size size);

  std::error_code draw(std::span<const CellUpdate> updates) override;
  std::error_code hide_cursor() override;
  std::error_code show_cursor() override;
  std::error_code clear() override;
  std::error_code flush() override;
  scanner::Expected<Size, std::error_code> size() override;

  // The screen as drawn so far (flushed or not).
  const Buffer& screen() const { return screen_; }
  // The screen's rows as text, wide characters once, continuation cells left out.
  std::string row_text(std::uint16_t row) const;

  // A new terminal size: the screen keeps what fits, like a real terminal.
  void resize(Size size);
  // The next size() query fails with `error`.
  void fail_next_size(std::error_code error) { size_error_ = error; }
  // The next flush() fails with `error`.
  void fail_next_flush(std::error_code error) { flush_error_ = error; }

  bool cursor_hidden() const { return cursor_hidden_; }
  std::size_t cells_drawn() const { return cells_drawn_; }
  std::size_t draw_calls() const { return draw_calls_; }
  std::size_t clears() const { return clears_; }
  std::size_t flushes() const { return flushes_; }
  std::size_t size_reads() const { return size_reads_; }
  void reset_counters();

 private:
  Size size_;
  Buffer screen_;
  bool cursor_hidden_ = false;
  std::size_t cells_drawn_ = 0, draw_calls_ = 0, clears_ = 0, flushes_ = 0, size_reads_ = 0;
  std::optional<std::error_code> size_error_, flush_error_;
};

}  // namespace tui
