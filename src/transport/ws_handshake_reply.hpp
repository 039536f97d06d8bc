#pragma once
// What the client checks in the server's reply to its opening handshake,
// beyond what the WebSocket library checks itself.

#include <boost/beast/websocket/rfc6455.hpp>
#include <optional>
#include <string>

namespace scanner {

// What the reply accepts that the client never offered, in words: an
// extension or a subprotocol. The client offers neither, so a reply that
// names one must fail the handshake (RFC 6455, section 4.1): the server would
// speak something the client cannot read. Nothing when it names neither.
std::optional<std::string> unoffered_in_reply(const boost::beast::websocket::response_type& reply);

}  // namespace scanner
