#pragma once
// Switching the terminal in and out of the modes a full-screen program needs.

#include <termios.h>

#include <optional>
#include <string_view>
#include <system_error>

#include "common/expected.hpp"
#include "tui/backend.hpp"

namespace tui {

inline constexpr std::string_view ENTER_ALTERNATE_SCREEN = "\x1b[?1049h";
inline constexpr std::string_view LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l";
// Clicks, drags and all motion, reported in the SGR encoding (with the urxvt
// and X10 forms as fallbacks for terminals without it).
inline constexpr std::string_view ENABLE_MOUSE_REPORTING =
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
inline constexpr std::string_view DISABLE_MOUSE_REPORTING =
    "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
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
inline std::error_code enable_mouse_reporting(int fd) {
  return write_all(fd, ENABLE_MOUSE_REPORTING);
}
inline std::error_code disable_mouse_reporting(int fd) {
  return write_all(fd, DISABLE_MOUSE_REPORTING);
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
// reporting off on `fd`. Async-signal-safe (tcsetattr and write only);
// failures are ignored, as there is nobody left to tell.
void restore_terminal_async_signal_safe(int fd) noexcept;

}  // namespace tui
