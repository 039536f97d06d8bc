#pragma once
// Switching the terminal in and out of the modes a full-screen program needs.

#include <termios.h>

#include <optional>
#include <string_view>
#include <system_error>

#include "common/expected.hpp"
#include "tui/backend.hpp"

namespace tui {

// The alternate screen, with auto-wrap off while it is shown: a character the
// terminal measures wider than the program does can then never wrap a row
// and scroll the screen. Auto-wrap is switched back on after leaving, on the
// screen the shell uses.
inline constexpr std::string_view ENTER_ALTERNATE_SCREEN = "\x1b[?1049h\x1b[?7l";
inline constexpr std::string_view LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l\x1b[?7h";
// Mouse presses, releases and the wheel in the SGR encoding, but no motion:
// the reports are only swallowed, and every one costs a frame. Bracketed
// paste with them, so that pasted text arrives marked and is not taken for
// keys.
inline constexpr std::string_view ENABLE_INPUT_MODES = "\x1b[?1000h\x1b[?1006h\x1b[?2004h";
inline constexpr std::string_view DISABLE_INPUT_MODES = "\x1b[?2004l\x1b[?1006l\x1b[?1000l";
inline constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
inline constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";

// Writes all of `bytes` to `fd`, resuming after signals and partial writes
// and waiting for a non-blocking fd to drain. Allocates nothing, so it may be
// used from a signal handler.
std::error_code write_all(int fd, std::string_view bytes) noexcept;

inline std::error_code enter_alternate_screen(int fd) {
  return write_all(fd, ENTER_ALTERNATE_SCREEN);
}
inline std::error_code leave_alternate_screen(int fd) {
  return write_all(fd, LEAVE_ALTERNATE_SCREEN);
}
inline std::error_code enable_input_modes(int fd) {
  return write_all(fd, ENABLE_INPUT_MODES);
}
inline std::error_code disable_input_modes(int fd) {
  return write_all(fd, DISABLE_INPUT_MODES);
}
inline std::error_code show_cursor(int fd) {
  return write_all(fd, SHOW_CURSOR);
}

// The terminal's size in cells, from the kernel's window size of `fd`.
scanner::Expected<Size, std::error_code> terminal_size(int fd);

// Raw mode on a terminal for as long as the object lives: no line editing, no
// echo, no signals from keys (Control+C arrives as a key), no output
// processing. The settings before are restored by disable() or at the end.
class RawMode {
 public:
  static scanner::Expected<RawMode, std::error_code> enable(int fd);

  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&& other) noexcept;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode();

  // Restores the settings from before enable(). Doing it twice is harmless.
  std::error_code disable();

 private:
  RawMode(int fd, const termios& original) : fd_(fd), original_(original) {}

  int fd_ = -1;
  std::optional<termios> original_;  // empty once restored
};

// For crash and signal handlers: puts back the terminal settings saved by the
// RawMode in force (if any), then leaves the alternate screen and turns mouse
// reporting and bracketed paste off on `fd`. Async-signal-safe (tcsetattr and
// write only); failures are ignored, as there is nobody left to tell.
void restore_terminal_async_signal_safe(int fd) noexcept;

}  // namespace tui
