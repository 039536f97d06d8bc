#pragma once
// What one connection attempt did, step by step, as values: what a tool that
// explains a failing connection prints. The program's own sink takes none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

enum class AttemptStep {
  Url,      // the address taken apart
  Lookup,   // the host name resolved
  Connect,  // TCP, one report for each address tried
  Tls,      // the TLS handshake, over TCP or as QUIC's handshake
  Request,  // sent: the WebSocket request target, or the QUIC authentication line
  Reply,    // received: the HTTP status line, or the authentication reply
  Message,  // a message dropped before it reached the sink
  Ended,    // a ready connection ended
};

std::string_view step_name(AttemptStep step);

struct CertificateSummary {
  std::string subject = {};
  std::string issuer = {};
  std::string not_before = {};  // ISO 8601, UTC
  std::string not_after = {};
  std::vector<std::string> alt_names = {};  // "DNS:name", "IP:address"
};

struct TlsSummary {
  std::string version = {};  // empty when the handshake ended before one was agreed
  std::string cipher = {};
  std::string server_name = {};                // sent as SNI; empty when none was sent
  std::string alpn = {};                       // the application protocol agreed; empty when none
  std::vector<CertificateSummary> chain = {};  // as the server sent it, its own first
  bool verified = false;
  std::string verification = {};  // why the chain or the name was refused; empty when verified
};

struct StepReport {
  AttemptStep step;
  bool ok = true;
  std::string text = {};                    // the outcome in words, server bytes as received
  std::vector<std::string> addresses = {};  // Lookup: every address returned
  std::optional<TlsSummary> tls = {};       // Tls
  unsigned status = 0;                      // Reply over WebSocket: the HTTP status
};

// Why a failed step failed, in a line: a refused certificate says why it
// was refused rather than that the handshake failed.
std::string failure_reason(const StepReport& report);

}  // namespace scanner
