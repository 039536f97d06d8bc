/*
 * Puts a terminal descriptor into raw mode and back, reads its size and writes bytes to it in
 * full. RawMode holds the replaced settings itself and also leaves them in one process-wide copy,
 * which a signal handler can use without reaching the object. Enabling fills that copy, and a
 * successful disable() marks it invalid. Ordinary and signal-time output share one retrying write
 * loop.
 */
#include "tui/terminal_mode.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

namespace tui {

namespace {

// The settings a crash handler restores: a copy of what the RawMode in force
// replaced, readable from a signal handler without locks.
struct SavedForSignals {
  termios settings{};
  int fd = -1;
  volatile std::sig_atomic_t valid = 0;
};
SavedForSignals saved_for_signals;

// The flag drops before the fields change and rises after them, with fences keeping the compiler
// from reordering the stores. A handler interrupting this thread midway thus sees 0 and skips
// half-written settings.
void remember_for_signals(int fd, const termios& settings) {
  saved_for_signals.valid = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  saved_for_signals.settings = settings;
  saved_for_signals.fd = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  saved_for_signals.valid = 1;
}

// A copy saved for a different descriptor stays valid.
void forget_for_signals(int fd) {
  if (saved_for_signals.fd == fd)
    saved_for_signals.valid = 0;
}

// write_all without error codes: errno is all a signal handler may touch.
int write_all_raw(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return errno;
    // Waits without a time limit; an interrupted wait simply leads to another write attempt.
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, -1) < 0 && errno != EINTR)
      return errno;
  }
  return 0;
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) noexcept {
  if (const int error = write_all_raw(fd, bytes); error != 0) {
    return {error, std::system_category()};
  }
  return {};
}

scanner::Expected<Size, std::error_code> terminal_size(int fd) {
  winsize window{};
  if (::ioctl(fd, TIOCGWINSZ, &window) != 0) {
    return scanner::Unexpected{std::error_code{errno, std::system_category()}};
  }
  return Size{window.ws_col, window.ws_row};
}

scanner::Expected<RawMode, std::error_code> RawMode::enable(int fd) {
  termios original{};
  if (::tcgetattr(fd, &original) != 0) {
    return scanner::Unexpected{std::error_code{errno, std::system_category()}};
  }
  termios raw = original;
  ::cfmakeraw(&raw);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    return scanner::Unexpected{std::error_code{errno, std::system_category()}};
  }
  // Reached only once raw mode is in force, so a failed enable() leaves an earlier copy untouched.
  remember_for_signals(fd, original);
  return RawMode(fd, original);
}

// Moving an optional leaves the source engaged, so exchange empties it; otherwise both destructors
// would restore the settings.
RawMode::RawMode(RawMode&& other) noexcept
    : fd_(other.fd_), original_(std::exchange(other.original_, std::nullopt)) {}

RawMode& RawMode::operator=(RawMode&& other) noexcept {
  if (this != &other) {
    disable();
    fd_ = other.fd_;
    original_ = std::exchange(other.original_, std::nullopt);
  }
  return *this;
}

RawMode::~RawMode() {
  disable();
}

std::error_code RawMode::disable() {
  if (!original_)
    return {};
  // On failure original_ is kept, so a later call or the destructor tries again.
  if (::tcsetattr(fd_, TCSANOW, &*original_) != 0) {
    return {errno, std::system_category()};
  }
  original_.reset();
  forget_for_signals(fd_);
  return {};
}

void restore_terminal_async_signal_safe(int fd) noexcept {
  // The interrupted code may still be about to read errno.
  const int saved_errno = errno;
  if (saved_for_signals.valid) {
    ::tcsetattr(saved_for_signals.fd, TCSANOW, &saved_for_signals.settings);
  }
  write_all_raw(fd, LEAVE_ALTERNATE_SCREEN);
  write_all_raw(fd, DISABLE_INPUT_MODES);
  errno = saved_errno;
}

}  // namespace tui
