#pragma once
// The live feed over WebSocket (ws or wss).

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "feed/market_state.hpp"
#include "transport/feed_sink.hpp"
#include "transport/feed_transport.hpp"
#include "transport/root_certificates.hpp"
#include "transport/ws_url.hpp"

namespace scanner {

// Largest WebSocket message accepted. A snapshot carries the whole market,
// about 22 MB at 100,000 symbols: Beast's own limit of 16 MiB refused it,
// and the client reconnected forever without ever showing the market.
inline constexpr std::uint64_t MAX_WS_MESSAGE = std::uint64_t{128} << 20;

// One attempt, from parsing the URL to the connection's close, told step by
// step to `sink.on_step`. Every failure simply ends it; `sink.on_connected`
// hears false once, where it ends. Everything is borrowed and must outlive
// the attempt. It runs on an io_context's own executor (co_spawn on an
// io_context gives it that), and throws std::invalid_argument on any other.
boost::asio::awaitable<void> run_ws_attempt(const std::string& connect_url, const FeedSink& sink,
                                            const RootCertificates& roots);

// Connects to `connect_url`, hands every received message text to
// `sink.on_message`, reports the connection through `sink.on_connected`, and
// after any failure or end waits `reconnect_delay` and connects again.
// Never returns; start it detached. `roots` must outlive the task.
boost::asio::awaitable<void> run_ws_feed(
    std::string connect_url, FeedSink sink, const RootCertificates& roots = public_roots(),
    std::chrono::steady_clock::duration reconnect_delay = RECONNECT_DELAY);

}  // namespace scanner
