#pragma once
// The TLS 1.3 session under one QUIC connection: GnuTLS configured for QUIC
// with the application protocol. Each role adds its own part in its files.

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "transport/quic/tls_credentials.hpp"

namespace scanner::quic {

struct TlsSessionDeinit {
  void operator()(gnutls_session_t session) const noexcept { gnutls_deinit(session); }
};
using TlsSession = std::unique_ptr<std::remove_pointer_t<gnutls_session_t>, TlsSessionDeinit>;

// A session for `role` (GNUTLS_CLIENT or GNUTLS_SERVER) that ngtcp2's crypto
// helper drives: `configure_for_quic` is the helper's set-up for that role.
Expected<TlsSession, std::string> start_tls_session(unsigned role,
                                                    int (*configure_for_quic)(gnutls_session_t),
                                                    const TlsCredentials& credentials,
                                                    std::string_view alpn,
                                                    ngtcp2_crypto_conn_ref* conn_ref);

}  // namespace scanner::quic
