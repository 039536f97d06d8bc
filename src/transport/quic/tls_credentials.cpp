#include "transport/quic/tls_credentials.hpp"

namespace scanner::quic {
namespace {

gnutls_datum_t datum(std::string_view text) {
  // GnuTLS takes non-const pointers but only reads through them.
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
          static_cast<unsigned int>(text.size())};
}

}  // namespace

std::string describe_tls_error(std::string_view what, int code) {
  return "TLS " + std::string(what) + ": " + gnutls_strerror(code);
}

Expected<TlsCredentials::Handle, std::string> TlsCredentials::allocate() {
  gnutls_certificate_credentials_t raw = nullptr;
  if (int rv = gnutls_certificate_allocate_credentials(&raw); rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("credentials", rv));
  }
  return Handle(raw);
}

Expected<TlsCredentials, std::string> TlsCredentials::for_client(std::string_view trusted_pem) {
  auto handle = allocate();
  if (!handle) {
    return Unexpected(handle.error());
  }
  const gnutls_datum_t pem = datum(trusted_pem);
  // Returns the number of certificates loaded; none means nothing would verify.
  int loaded = gnutls_certificate_set_x509_trust_mem(handle->get(), &pem, GNUTLS_X509_FMT_PEM);
  if (loaded < 0) {
    return Unexpected(describe_tls_error("trusted certificates", loaded));
  }
  if (loaded == 0) {
    return Unexpected(std::string("TLS trusted certificates: none given"));
  }
  return TlsCredentials(std::move(*handle));
}

Expected<TlsCredentials, std::string> TlsCredentials::for_server(std::string_view certificate_pem,
                                                                 std::string_view private_key_pem) {
  auto handle = allocate();
  if (!handle) {
    return Unexpected(handle.error());
  }
  const gnutls_datum_t certificate = datum(certificate_pem);
  const gnutls_datum_t key = datum(private_key_pem);
  if (int rv = gnutls_certificate_set_x509_key_mem(handle->get(), &certificate, &key,
                                                   GNUTLS_X509_FMT_PEM);
      rv < 0) {
    return Unexpected(describe_tls_error("certificate and key", rv));
  }
  return TlsCredentials(std::move(*handle));
}

}  // namespace scanner::quic
