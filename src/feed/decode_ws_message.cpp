// Placeholder until the decoder lands.
#include "feed/ws_message.hpp"

namespace scanner {
Expected<WsMessage, DecodeError> decode_ws_message(std::string_view) {
  return Unexpected{DecodeError{"not implemented", 0}};
}
std::string encode_ws_message(const WsMessage&) { return {}; }
}  // namespace scanner
