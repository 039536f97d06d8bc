#pragma once
// A backend that writes ANSI escape sequences to a file descriptor (normally
// standard output), with as few bytes as it can.

#include <cstdint>
#include <optional>
#include <string>

#include "tui/backend.hpp"

namespace tui {

class AnsiBackend final : public Backend {
 public:
  // `fd` is borrowed, not closed.
  explicit AnsiBackend(int fd) : fd_(fd) {}

  std::error_code draw(std::span<const CellUpdate> updates) override;
  std::error_code hide_cursor() override;
  std::error_code show_cursor() override;
  std::error_code clear() override;
  // One write of everything held back; nothing at all when nothing is.
  std::error_code flush() override;
  scanner::Expected<Size, std::error_code> size() override;

  // Bytes handed to the file descriptor so far.
  std::uint64_t bytes_written() const { return bytes_written_; }

 private:
  struct Position {
    std::uint16_t x = 0, y = 0;
    friend constexpr bool operator==(const Position&, const Position&) = default;
  };

  void move_to(Position target);
  void set_pen(const Style& style);

  int fd_;
  std::string pending_;
  // What the terminal is known to be at; empty when unknown (at the start and
  // after a failed write), which forces a full move or style next time.
  std::optional<Position> cursor_;
  std::optional<Style> pen_;
  std::uint64_t bytes_written_ = 0;
};

}  // namespace tui
