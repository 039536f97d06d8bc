#pragma once
// What the two feed transports share: the choice between them, the pause
// between attempts and the one way they report the connection state.

#include <chrono>
#include <string_view>

#include "feed/market_state.hpp"

namespace scanner {

enum class FeedTransport { WebSocket, Quic };

// Exactly "quic" selects QUIC; every other text, "QUIC" and "" included,
// selects WebSocket.
FeedTransport select_feed_transport(std::string_view protocol);

// The fixed pause after every ended attempt: no backoff, no jitter.
inline constexpr std::chrono::seconds RECONNECT_DELAY{5};

// Writes `connected` under the state's lock and touches nothing else.
void set_connected(const SharedMarketState& state, bool connected);

}  // namespace scanner
