#pragma once
// The terminal as the program uses it: raw mode, the alternate screen (with
// auto-wrap off), mouse reporting and bracketed paste, switched on together
// and put back on every way out.

#include <optional>
#include <system_error>

#include "common/expected.hpp"
#include "tui/terminal_mode.hpp"

namespace scanner {

class TerminalSession {
 public:
  // Raw mode on `input_fd`; the alternate screen, mouse reporting and
  // bracketed paste on `output_fd`. Fails at the first step that fails; what
  // was already switched on is put back when the failure is dropped.
  static Expected<TerminalSession, std::error_code> enter(int input_fd, int output_fd);

  TerminalSession(TerminalSession&& other) noexcept;
  TerminalSession& operator=(TerminalSession&&) = delete;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Puts the terminal back if leave() did not: an error exit or an early
  // return. Errors are ignored, and the cursor is shown as well, so that the
  // shell is usable and a message printed after is readable.
  ~TerminalSession();

  // Raw mode off, then the alternate screen left (auto-wrap back on), mouse
  // reporting and bracketed paste off; stops at the first failure.
  std::error_code leave();

 private:
  explicit TerminalSession(int output_fd) : output_fd_(output_fd) {}

  int output_fd_ = -1;
  std::optional<tui::RawMode> raw_mode_;
  bool alternate_screen_ = false;
  bool input_modes_ = false;
};

}  // namespace scanner
