#pragma once
// The transport parameters every connection of the feed offers, in one place.

#include <chrono>
#include <cstdint>

namespace scanner::quic {

struct TransportSettings {
  // Offered to the peer; the smaller of both ends applies. No keep-alive is
  // sent, so a silent peer ends the connection after this long.
  std::chrono::milliseconds idle_timeout{30'000};
  // The library sets no limit of its own; without one, an unreachable server
  // would only be noticed by the idle timeout.
  std::chrono::milliseconds handshake_timeout{10'000};
  // Streams the peer may have open at once; credit returns as streams finish.
  std::uint64_t max_peer_streams_uni = 100;
  std::uint64_t max_peer_streams_bidi = 100;
  std::uint64_t stream_receive_window = 1'250'000;
  // Bytes written but not yet acknowledged before a write waits.
  std::uint64_t send_window = 10'000'000;
  std::chrono::milliseconds initial_rtt{333};
};

}  // namespace scanner::quic
