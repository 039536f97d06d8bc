#pragma once
// `check`: one connection attempt made as the client makes it, told step by
// step, ending with a verdict that names the step that failed and why.

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "transport/default_urls.hpp"
#include "transport/root_certificates.hpp"

namespace scanner::sim {

// The client's connection settings, with its defaults, and the check's bounds.
struct CheckPlan {
  std::string url = default_url();
  std::optional<std::string> api_key;
  std::string protocol = "ws";
  std::string quic_url = default_quic_url();
  std::chrono::milliseconds timeout = std::chrono::seconds(15);
  std::size_t messages = 3;  // feed messages to receive before the verdict
  bool json = false;
};

// Exit statuses of the check.
inline constexpr int CHECK_OK = 0;      // at least one feed message decoded
inline constexpr int CHECK_FAILED = 1;  // a step failed, or the time ran out

// Makes the one attempt, trusting `roots`, printing on `out` as it goes.
// Returns CHECK_OK or CHECK_FAILED.
int check_feed_connection(const CheckPlan& plan, const RootCertificates& roots, std::ostream& out);

}  // namespace scanner::sim
