#pragma once
// Writing feed messages: for the simulator, the tests, the benches and the
// fuzz seeds. The program only reads the feed, so this lives in a library of
// its own (scanner_feed_encoding) that the program does not link.

#include <string>

#include "feed/ws_message.hpp"

namespace scanner {

// The two shapes a message may take on the wire: objects keyed by field
// name, or arrays of values in declared order.
enum class MessageForm { Object, Positional };

// Writes a message with the feed's key names. Doubles read back exactly; a
// none field is left out of an object and written as null in an array.
std::string encode_ws_message(const WsMessage& message, MessageForm form = MessageForm::Object);

}  // namespace scanner
