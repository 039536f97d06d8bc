/*
 * Builds both default endpoints from one host; only the QUIC one names a port.
 */
#include "transport/default_urls.hpp"

namespace scanner {

std::string default_url() {
  return "wss://" + std::string(DEFAULT_FEED_HOST) + "/api/ws/scanner";
}

std::string default_quic_url() {
  return "quic://" + std::string(DEFAULT_FEED_HOST) + ":4433";
}

}  // namespace scanner
