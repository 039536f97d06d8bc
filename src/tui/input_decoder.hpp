#pragma once
// The bytes a terminal sends, decoded into keyboard, mouse, focus and paste
// events. Pure: no file descriptor and no clock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace tui
