#pragma once
// One decoded feed message.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/expected.hpp"
#include "feed/records.hpp"

namespace scanner {

struct Snapshot {
  std::vector<SymbolRow> symbols;  // the complete live universe
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct Update {
  std::vector<SymbolRow> symbols;  // changed or new symbols
  friend bool operator==(const Update&, const Update&) = default;
};

struct AfterHoursGainers {
  std::vector<AhRow> symbols;  // the complete after-hours list
  friend bool operator==(const AfterHoursGainers&, const AfterHoursGainers&) = default;
};

struct Ping {
  friend bool operator==(const Ping&, const Ping&) = default;
};

using WsMessage = std::variant<Snapshot, Update, AfterHoursGainers, Ping>;

// Why a text was rejected. Only ever used to drop the message; the text helps
// tests and the fuzzer say what went wrong.
struct DecodeError {
  std::string_view reason;  // a static text
  std::size_t offset = 0;   // byte offset where decoding stopped
};

// The room a decoded message's row list may reserve ahead, in bytes per byte
// of its text: enough for rows as compact as the feed sends them, never the
// many times more that a hostile text could ask for.
inline constexpr std::size_t MAX_RESERVED_BYTES_PER_TEXT_BYTE = 4;

// Decodes one message text, all or nothing.
Expected<WsMessage, DecodeError> decode_ws_message(std::string_view text);

}  // namespace scanner
