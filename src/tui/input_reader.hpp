#pragma once
// Keyboard, mouse, focus and paste input read from a terminal's file
// descriptor, with the waits that decide a held-back sequence.

#include <chrono>
#include <deque>
#include <optional>
#include <system_error>
#include <vector>

#include "common/expected.hpp"
#include "tui/event.hpp"
#include "tui/input_decoder.hpp"

namespace tui {

// How long a lone Esc waits for the rest of a sequence before it is taken as
// the Esc key: over SSH or a busy terminal one key's bytes often arrive in
// two reads a few milliseconds apart.
inline constexpr std::chrono::milliseconds ESC_SEQUENCE_TIMEOUT{50};
// A paste whose end mark never comes ends after this long without a byte, so
// that it cannot swallow the keyboard for ever.
inline constexpr std::chrono::milliseconds PASTE_IDLE_TIMEOUT{100};

// Events from a terminal file descriptor (normally standard input).
class InputReader {
 public:
  // `fd` is borrowed, not closed.
  explicit InputReader(int fd) : fd_(fd) {}
  // With `wake_fd`, borrowed too, whose readiness ends a poll() early: for
  // something other than input that the caller must see to at once (a
  // signalfd, say). The caller takes away what makes it readable.
  InputReader(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}

  // Waits up to `timeout` for an event; true when one is ready for read().
  // A lone Esc becomes the Esc key within this wait once ESC_SEQUENCE_TIMEOUT
  // has passed without another byte. Ends early, with false, when the wake
  // descriptor is readable and no event is ready.
  scanner::Expected<bool, std::error_code> poll(std::chrono::milliseconds timeout);
  // The next event, waiting for it as long as it takes.
  scanner::Expected<Event, std::error_code> read();

 private:
  using Clock = std::chrono::steady_clock;

  // Waits for bytes until `deadline` (for ever when there is none) or until
  // what the decoder holds back expires, whichever comes first, and decodes.
  // With `woken`, the wake descriptor ends the wait too, and sets it.
  std::error_code wait_and_decode(std::optional<Clock::time_point> deadline, bool* woken = nullptr);
  // When what the decoder holds back expires; none when it holds nothing that
  // a timeout decides.
  std::optional<Clock::time_point> expiry() const;
  void expire_if_due(Clock::time_point now);
  void take(std::vector<Event> events);

  int fd_;
  int wake_fd_ = -1;
  InputDecoder decoder_;
  std::deque<Event> ready_;
  Clock::time_point last_input_{};  // when the last bytes were read
};

// The terminal's input has ended (the terminal is gone).
std::error_code end_of_input_error();

}  // namespace tui
