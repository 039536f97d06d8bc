#pragma once
// What the tests read of a message decoder's insides.

#include <cstddef>

#include "feed/message_decoder.hpp"

namespace scanner {

struct MessageDecoderInspection {
  // How many symbol records the decoder holds between messages: the last
  // message's list and the spares.
  static std::size_t kept_symbol_records(const MessageDecoder& decoder);
};

}  // namespace scanner
