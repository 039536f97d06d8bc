#pragma once
// A message decoder that keeps one message's memory for the next.
//
// A feed sends the same symbols again and again with texts of about the same
// lengths. Decoding into the records of the previous message, field by field,
// lets every text reuse the capacity it already has and spares each record
// its clearing: a steady feed is decoded without allocating.

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "feed/records.hpp"
#include "feed/ws_message.hpp"

namespace scanner {

// The records of one kind that a decoder keeps between messages.
template <class Record>
struct RecordPool {
  std::vector<Record> records;  // the list being decoded (outside the message)
  std::vector<Record> spare;    // beyond the last list's end, kept for a longer one
};

class MessageDecoder {
 public:
  // Decodes one message text, all or nothing, as decode_ws_message does. The
  // message stays valid until the next call, and its user may take from it
  // (move records out, swap lists): whatever it leaves there is reused. A
  // rejected text yields no message at all; the records it half wrote are
  // out of reach, to be written over whole by the next decode.
  Expected<WsMessage*, DecodeError> decode(std::string_view text);

 private:
  // The tests' look at how many records the decoder keeps between messages.
  friend struct MessageDecoderInspection;

  // Takes the record lists out of the last message into the pools.
  void reclaim();

  WsMessage message_;
  RecordPool<SymbolRow> symbol_rows_;
  RecordPool<AhRow> ah_rows_;
};

}  // namespace scanner
