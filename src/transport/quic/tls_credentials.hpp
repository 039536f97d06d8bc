#pragma once
// GnuTLS certificate credentials for either end of a QUIC connection.

#include <gnutls/gnutls.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace scanner::quic {

class TlsCredentials {
 public:
  // Trusts exactly the certificates of `trusted_pem`; never the system store.
  static Expected<TlsCredentials, std::string> for_client(std::string_view trusted_pem);

  // Presents the chain of `certificate_pem` with its private key.
  static Expected<TlsCredentials, std::string> for_server(std::string_view certificate_pem,
                                                          std::string_view private_key_pem);

  gnutls_certificate_credentials_t get() const noexcept { return handle_.get(); }

 private:
  struct Free {
    void operator()(gnutls_certificate_credentials_t c) const noexcept {
      gnutls_certificate_free_credentials(c);
    }
  };
  using Handle = std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, Free>;

  explicit TlsCredentials(Handle handle) : handle_(std::move(handle)) {}

  static Expected<Handle, std::string> allocate();

  Handle handle_;
};

// "TLS <what>: " followed by GnuTLS's description of `code`.
std::string describe_tls_error(std::string_view what, int code);

}  // namespace scanner::quic
