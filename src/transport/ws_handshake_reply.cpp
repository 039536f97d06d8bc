#include "transport/ws_handshake_reply.hpp"

#include <string_view>

namespace scanner {

namespace http = boost::beast::http;

namespace {

// A list header names something unless its every line is blank (separators
// and white space only).
bool names_anything(const boost::beast::websocket::response_type& reply, http::field field) {
  const auto [first, last] = reply.equal_range(field);
  for (auto line = first; line != last; ++line) {
    if (std::string_view(line->value()).find_first_not_of(" \t,") != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> unoffered_in_reply(const boost::beast::websocket::response_type& reply) {
  if (names_anything(reply, http::field::sec_websocket_extensions))
    return "it accepts an extension the client did not offer";
  if (names_anything(reply, http::field::sec_websocket_protocol))
    return "it accepts a subprotocol the client did not offer";
  return std::nullopt;
}

}  // namespace scanner
