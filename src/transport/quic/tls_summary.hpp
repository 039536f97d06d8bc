#pragma once
// A QUIC connection's TLS session in words, for the step reports.

#include <gnutls/gnutls.h>

#include "transport/attempt_report.hpp"

namespace scanner::quic {

// After the handshake, `completed` or failed.
TlsSummary summarize_tls_session(gnutls_session_t session, bool completed);

}  // namespace scanner::quic
