/*
 * Switches the terminal's modes on as a group and undoes them on quit, on suspension or on
 * destruction. The optional raw mode and two flags record what is still to be undone, so leaving,
 * resuming and destroying can follow one another in different orders. The descriptor registered
 * with the crash handler covers the same span.
 */
#include "app/terminal_session.hpp"

#include <utility>

#include "app/crash_handler.hpp"

namespace scanner {

Expected<TerminalSession, std::error_code> TerminalSession::enter(int input_fd, int output_fd) {
  TerminalSession session(input_fd, output_fd);
  if (auto error = session.switch_on()) {
    return Unexpected{error};
  }
  return session;
}

std::error_code TerminalSession::switch_on() {
  auto raw_mode = tui::RawMode::enable(input_fd_);
  if (!raw_mode) {
    return raw_mode.error();
  }
  raw_mode_.emplace(std::move(raw_mode).value());
  // From here on a crash or a fatal signal has a terminal to put back.
  set_terminal_in_use(output_fd_);

  // Set before the write, so that a write failing halfway still gets undone by the destructor.
  alternate_screen_ = true;
  if (auto error = tui::enter_alternate_screen(output_fd_)) {
    return error;
  }
  input_modes_ = true;
  return tui::enable_input_modes(output_fd_);
}

std::error_code TerminalSession::resume() {
  // Empty after leave(), but still set when the process was stopped without it, as by SIGSTOP.
  if (raw_mode_) {
    if (auto error = raw_mode_->disable()) {
      return error;
    }
    raw_mode_.reset();
  }
  return switch_on();
}

// The source is left with nothing to undo, so its destructor returns early instead of resetting
// the terminal the new session holds.
TerminalSession::TerminalSession(TerminalSession&& other) noexcept
    : input_fd_(other.input_fd_),
      output_fd_(other.output_fd_),
      raw_mode_(std::exchange(other.raw_mode_, std::nullopt)),
      alternate_screen_(std::exchange(other.alternate_screen_, false)),
      input_modes_(std::exchange(other.input_modes_, false)) {}

TerminalSession::~TerminalSession() {
  if (!raw_mode_ && !alternate_screen_ && !input_modes_) {
    return;
  }
  raw_mode_.reset();  // its destructor puts the settings back
  if (alternate_screen_) {
    static_cast<void>(tui::leave_alternate_screen(output_fd_));
  }
  if (input_modes_) {
    static_cast<void>(tui::disable_input_modes(output_fd_));
  }
  static_cast<void>(tui::show_cursor(output_fd_));
  set_terminal_in_use(-1);
}

std::error_code TerminalSession::leave() {
  if (raw_mode_) {
    if (auto error = raw_mode_->disable()) {
      return error;
    }
    raw_mode_.reset();
  }
  if (alternate_screen_) {
    if (auto error = tui::leave_alternate_screen(output_fd_)) {
      return error;
    }
    // Cleared only on success: after a failure the destructor tries again.
    alternate_screen_ = false;
  }
  if (input_modes_) {
    if (auto error = tui::disable_input_modes(output_fd_)) {
      return error;
    }
    input_modes_ = false;
  }
  // Reached only once everything is undone; until then a fatal signal still restores the terminal.
  set_terminal_in_use(-1);
  return {};
}

Expected<Ok, AppError> put_terminal_back(TerminalSession& session, tui::Terminal& terminal) {
  if (const auto error = session.leave()) {
    return Unexpected{AppError{"restoring the terminal", error}};
  }
  if (const auto error = terminal.show_cursor()) {
    return Unexpected{AppError{"showing the cursor", error}};
  }
  return Ok{};
}

}  // namespace scanner
