/*
 * Creates one GnuTLS session and configures it step by step for QUIC, for whichever role the
 * caller passes. The first failing step ends the set-up with an error text naming that step.
 */
#include "transport/quic/tls_session.hpp"

namespace scanner::quic {
namespace {

// QUIC carries TLS 1.3 only; the compatibility mode's fake records have no
// place in QUIC's crypto frames.
constexpr const char* PRIORITIES = "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE";

}  // namespace

Expected<TlsSession, std::string> start_tls_session(unsigned role,
                                                    int (*configure_for_quic)(gnutls_session_t),
                                                    const TlsCredentials& credentials,
                                                    std::string_view alpn,
                                                    ngtcp2_crypto_conn_ref* conn_ref) {
  gnutls_session_t raw = nullptr;
  // QUIC does not use TLS's EndOfEarlyData message, hence the extra flag.
  if (int rv = gnutls_init(&raw, role | GNUTLS_NO_END_OF_EARLY_DATA); rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("session", rv));
  }
  // Ownership starts here, so each early return below also frees the session.
  TlsSession session(raw);
  if (int rv = gnutls_priority_set_direct(raw, PRIORITIES, nullptr); rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("priorities", rv));
  }
  if (configure_for_quic(raw) != 0) {
    return Unexpected(std::string("TLS session cannot serve QUIC"));
  }
  // The crypto helper expects exactly this pointer behind the session.
  gnutls_session_set_ptr(raw, conn_ref);
  // GnuTLS keeps a pointer to the credentials, not a copy: they must outlive the session.
  if (int rv = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials.get());
      rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("credentials", rv));
  }
  gnutls_datum_t protocol = tls_datum(alpn);
  // Mandatory makes the handshake fail when the peer shares no protocol, instead of going on
  // without one.
  if (int rv = gnutls_alpn_set_protocols(raw, &protocol, 1, GNUTLS_ALPN_MANDATORY);
      rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("ALPN", rv));
  }
  return session;
}

}  // namespace scanner::quic
