#pragma once
// The client's TLS: the roots it trusts, and a session that checks the
// server's certificate against the name it connects under.

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <array>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "transport/quic/tls_credentials.hpp"
#include "transport/quic/tls_session.hpp"

namespace scanner::quic {

// Trusts exactly the certificates of `trusted_pem`; never the system store.
Expected<TlsCredentials, std::string> client_credentials(std::string_view trusted_pem);

// The name the server's certificate must match: a DNS name, or an IP address
// when the name is an IP literal. GnuTLS keeps pointers into this record for
// the whole session, so it must stay put and outlive the session.
class PeerName {
 public:
  explicit PeerName(std::string server_name);
  PeerName(const PeerName&) = delete;
  PeerName& operator=(const PeerName&) = delete;

  const std::string& text() const noexcept { return text_; }
  bool is_ip_address() const noexcept { return address_size_ != 0; }
  // GnuTLS's record for checking an IP address, when the name is one.
  gnutls_typed_vdata_st* address_check() noexcept { return &address_check_; }

 private:
  std::string text_;
  std::array<unsigned char, 16> address_{};
  unsigned address_size_ = 0;
  gnutls_typed_vdata_st address_check_{};
};

Expected<TlsSession, std::string> make_client_session(const TlsCredentials& credentials,
                                                      std::string_view alpn, PeerName& peer,
                                                      ngtcp2_crypto_conn_ref* conn_ref);

// True when the handshake settled on exactly `alpn`.
bool negotiated_alpn_is(gnutls_session_t session, std::string_view alpn);

}  // namespace scanner::quic
