#pragma once
// Records a live feed to a file, connecting as the client does: the same
// transports, URL rules, roots and reconnection.

#include <optional>
#include <string>

#include "transport/root_certificates.hpp"

namespace scanner::sim {

struct RecordPlan {
  std::string url;  // ws:// or wss://, the key not included
  std::optional<std::string> api_key;
  std::string protocol = "ws";  // "quic" selects QUIC, as the client's setting does
  std::string quic_url;
  std::string out;  // a file that must not exist yet
};

// Records until SIGINT or SIGTERM, then finishes the file. Returns the exit
// status: 0 when the file was finished, 1 after an error or when no attempt
// ever connected (said on stderr with the last failure's reason; the file is
// then removed).
int record_feed(const RecordPlan& plan, const RootCertificates& roots);

}  // namespace scanner::sim
