/*
 * Picks the transport and records the connection state.
 */
#include "transport/feed_transport.hpp"

namespace scanner {

FeedTransport select_feed_transport(std::string_view protocol) {
  return protocol == "quic" ? FeedTransport::Quic : FeedTransport::WebSocket;
}

void set_connected(const SharedMarketState& state, bool connected) {
  // The temporary that lock() returns lives until the assignment is done.
  state->lock()->connected = connected;
}

}  // namespace scanner
