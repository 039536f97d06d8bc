/*
 * Allocates empty GnuTLS credentials and words GnuTLS errors as text. The raw handle gets its
 * owner only once allocation has succeeded, so the error path frees nothing.
 */
#include "transport/quic/tls_credentials.hpp"

namespace scanner::quic {

std::string describe_tls_error(std::string_view what, int code) {
  return "TLS " + std::string(what) + ": " + gnutls_strerror(code);
}

Expected<TlsCredentials, std::string> TlsCredentials::allocate() {
  gnutls_certificate_credentials_t raw = nullptr;
  if (int rv = gnutls_certificate_allocate_credentials(&raw); rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("credentials", rv));
  }
  return TlsCredentials(Handle(raw));
}

}  // namespace scanner::quic
