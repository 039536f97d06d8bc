#pragma once
// The live feed over QUIC: an authentication line on one bidirectional
// stream, then one length-prefixed message per unidirectional stream.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "feed/market_state.hpp"
#include "transport/feed_sink.hpp"
#include "transport/feed_transport.hpp"
#include "transport/quic/connection.hpp"
#include "transport/quic_url.hpp"
#include "transport/root_certificates.hpp"

namespace scanner {

// The only entry of the ALPN list.
inline constexpr std::string_view SCANNER_ALPN = "quorvalin-scanner";
// Longest authentication reply accepted, its line feed not counted.
inline constexpr std::size_t MAX_REPLY_LINE = 4096;
// Largest feed message accepted on a stream.
inline constexpr std::uint32_t MAX_FEED_MESSAGE = 2'000'000;

// {"action":"auth","api_key":"<key>"} and a line feed; the key goes in verbatim.
std::string quic_auth_line(std::string_view api_key);

// The reply line without its line feed (a carriage return is kept). Reads
// byte by byte, so nothing after the line feed is consumed.
boost::asio::awaitable<Expected<std::string, std::string>> read_line(quic::Connection& connection,
                                                                     quic::StreamId stream);

// One connection attempt: connect, authenticate, then deliver feed messages
// to `sink` until the connection ends. Always ends with the error that ended
// it. The URL, key, sink and roots are borrowed: they must outlive the attempt.
boost::asio::awaitable<std::string> quic_attempt(const std::string& quic_url,
                                                 const std::string& api_key, const FeedSink& sink,
                                                 const RootCertificates& roots = public_roots(),
                                                 quic::TransportSettings settings = {});

// Attempts for ever, `reconnect_delay` apart, reporting only through `sink`.
// Never returns; start it detached. `roots` must outlive it.
boost::asio::awaitable<void> run_quic_feed(
    std::string quic_url, std::string api_key, FeedSink sink,
    const RootCertificates& roots = public_roots(),
    std::chrono::steady_clock::duration reconnect_delay = RECONNECT_DELAY);

}  // namespace scanner
