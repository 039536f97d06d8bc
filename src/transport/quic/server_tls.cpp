/*
 * Builds the server's end of TLS: credentials filled from PEM text, then a session per call on top
 * of them through the shared set-up, which receives ngtcp2's server configuration function as an
 * argument. Failures come back as text rather than exceptions.
 */
#include "transport/quic/server_tls.hpp"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

namespace scanner::quic {

Expected<TlsCredentials, std::string> server_credentials(std::string_view certificate_pem,
                                                         std::string_view private_key_pem) {
  auto credentials = TlsCredentials::allocate();
  if (!credentials) {
    return credentials;
  }
  const gnutls_datum_t certificate = tls_datum(certificate_pem);
  const gnutls_datum_t key = tls_datum(private_key_pem);
  // Only a negative result counts as failure. On that path the local `credentials` still owns the
  // allocation, so returning frees it.
  if (int rv = gnutls_certificate_set_x509_key_mem(credentials->get(), &certificate, &key,
                                                   GNUTLS_X509_FMT_PEM);
      rv < 0) {
    return Unexpected(describe_tls_error("certificate and key", rv));
  }
  return credentials;
}

Expected<TlsSession, std::string> make_server_session(const TlsCredentials& credentials,
                                                      std::string_view alpn,
                                                      ngtcp2_crypto_conn_ref* conn_ref) {
  return start_tls_session(GNUTLS_SERVER, ngtcp2_crypto_gnutls_configure_server_session,
                           credentials, alpn, conn_ref);
}

}  // namespace scanner::quic
