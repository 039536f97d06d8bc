#pragma once
// The terminal as the program uses it: raw mode, the alternate screen (with
// auto-wrap off), mouse reporting and bracketed paste, switched on together
// and put back on every way out.

#include <optional>
#include <system_error>

#include "app/app_error.hpp"
#include "common/expected.hpp"
#include "tui/terminal.hpp"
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

  // Every mode on again after the process was stopped and continued, whether
  // it left them first or not: while it was stopped, a shell may have put
  // the terminal into line mode or left the alternate screen. Raw mode then
  // starts from the settings in force before it, as at enter().
  std::error_code resume();

 private:
  TerminalSession(int input_fd, int output_fd) : input_fd_(input_fd), output_fd_(output_fd) {}

  // Raw mode, the alternate screen and the input modes, in that order.
  std::error_code switch_on();

  int input_fd_ = -1;
  int output_fd_ = -1;
  std::optional<tui::RawMode> raw_mode_;
  bool alternate_screen_ = false;
  bool input_modes_ = false;
};

// The terminal as the shell needs it, on quit and before the process stops:
// the session left, then the cursor shown through the terminal that hid it.
// Stops at the first failure.
Expected<Ok, AppError> put_terminal_back(TerminalSession& session, tui::Terminal& terminal);

}  // namespace scanner
