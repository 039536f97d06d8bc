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
class InputDecoder {
 public:
  // Decodes `bytes`. `end_of_read` says that nothing else arrived with them,
  // so an Esc with nothing after it is the Esc key and not the start of a
  // sequence still on its way.
  std::vector<Event> feed(std::string_view bytes, bool end_of_read = true);

 private:
  enum class Step : std::uint8_t { Consumed, NeedMore };
  Step decode_one(std::vector<Event>& events, bool end_of_read);
  Step decode_escape(std::vector<Event>& events, bool end_of_read);
  Step decode_csi(std::vector<Event>& events);
  Step decode_ss3(std::vector<Event>& events);
  Step decode_char(std::vector<Event>& events, std::size_t offset, bool alt);
  bool decode_paste(std::vector<Event>& events);

  std::string pending_;
  std::size_t position_ = 0;          // next unread byte of pending_
  std::optional<std::string> paste_;  // set between paste start and end
};

// Events from a terminal file descriptor (normally standard input).
class InputReader {
 public:
  // `fd` is borrowed, not closed.
  explicit InputReader(int fd) : fd_(fd) {}

  // Waits up to `timeout` for an event; true when one is ready for read().
  scanner::Expected<bool, std::error_code> poll(std::chrono::milliseconds timeout);
  // The next event, waiting for it as long as it takes.
  scanner::Expected<Event, std::error_code> read();

 private:
  // Reads once, if bytes arrive within `timeout`, and decodes them.
  std::error_code read_some(std::chrono::milliseconds timeout);

  int fd_;
  InputDecoder decoder_;
  std::deque<Event> ready_;
};

// The terminal's input has ended (the terminal is gone).
std::error_code end_of_input_error();

}  // namespace tui
