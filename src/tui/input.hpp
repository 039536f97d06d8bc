#pragma once
// Keyboard, mouse, focus and paste input from a terminal's byte stream.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/expected.hpp"
#include "tui/event.hpp"

namespace tui {

// How long a lone Esc waits for the rest of a sequence before it is taken as
// the Esc key: over SSH or a busy terminal one key's bytes often arrive in
// two reads a few milliseconds apart.
inline constexpr std::chrono::milliseconds ESC_SEQUENCE_TIMEOUT{50};
// A paste whose end mark never comes ends after this long without a byte, so
// that it cannot swallow the keyboard for ever.
inline constexpr std::chrono::milliseconds PASTE_IDLE_TIMEOUT{100};

// Turns the bytes a terminal sends into events. Sequences cut between two
// reads are kept and completed by the next call.
//
// Keys: characters (UTF-8), Control+letter (0x01 to 0x1A, except Tab 0x09 and
// Enter 0x0A/0x0D), Backspace (0x7F and 0x08), Alt as an Esc prefix, and the
// CSI and SS3 forms of arrows, Home, End, Page Up/Down, Insert, Delete, BackTab
// and F1 to F20 with their modifier parameters. A character carries its case
// in itself: Shift is not set for upper-case letters.
// Other events: SGR and X10 mouse reports, focus in/out and bracketed paste.
// Unknown sequences are swallowed whole and malformed UTF-8 is dropped, so
// neither ever shows up as typed text.
// The decoder knows no clock: what it holds back waiting for more bytes is
// told by waiting(), and the reader calls expire() once no byte came in time.
class InputDecoder {
 public:
  enum class Waiting : std::uint8_t {
    Nothing,   // or only for the rest of a sequence, however long it takes
    EscKey,    // a lone Esc: the Esc key, or the start of a sequence
    PasteEnd,  // the end mark of a paste
  };

  // Decodes `bytes`. A lone Esc at their end is held back: the rest of its
  // sequence may still be on its way.
  std::vector<Event> feed(std::string_view bytes);

  Waiting waiting() const;

  // Nothing more arrived in time: a held Esc is the Esc key, and an open
  // paste ends with what it has.
  std::vector<Event> expire();

 private:
  enum class Step : std::uint8_t { Consumed, NeedMore };
  Step decode_one(std::vector<Event>& events);
  Step decode_escape(std::vector<Event>& events);
  Step decode_csi(std::vector<Event>& events);
  Step decode_ss3(std::vector<Event>& events);
  Step decode_char(std::vector<Event>& events, std::size_t offset, bool alt);
  bool decode_paste(std::vector<Event>& events);
  void keep_pasted(std::string_view text);

  std::string pending_;
  std::size_t position_ = 0;  // next unread byte of pending_
  // Set between paste start and end; keeps the first 1 MiB of the paste and
  // drops the rest.
  std::optional<std::string> paste_;
};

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
