#pragma once
// GnuTLS certificate credentials, for either end of a QUIC connection: each
// role fills them in its own files.

#include <gnutls/gnutls.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace scanner::quic {

class TlsCredentials {
 public:
  // Empty credentials, to be filled by the role.
  static Expected<TlsCredentials, std::string> allocate();

  gnutls_certificate_credentials_t get() const noexcept { return handle_.get(); }

 private:
  struct Free {
    void operator()(gnutls_certificate_credentials_t c) const noexcept {
      gnutls_certificate_free_credentials(c);
    }
  };
  using Handle = std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, Free>;

  explicit TlsCredentials(Handle handle) : handle_(std::move(handle)) {}

  Handle handle_;
};

// "TLS <what>: " followed by GnuTLS's description of `code`.
std::string describe_tls_error(std::string_view what, int code);

// GnuTLS takes non-const pointers but only reads through them.
inline gnutls_datum_t tls_datum(std::string_view text) noexcept {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
          static_cast<unsigned int>(text.size())};
}

}  // namespace scanner::quic
