#pragma once
// The TLS 1.3 session under one QUIC connection: GnuTLS configured for QUIC
// with the application protocol and, on the client, the server's name to check.

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <array>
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

 private:
  friend Expected<TlsSession, std::string> make_client_session(const TlsCredentials&,
                                                               std::string_view, PeerName&,
                                                               ngtcp2_crypto_conn_ref*);
  std::string text_;
  std::array<unsigned char, 16> address_{};
  unsigned address_size_ = 0;
  gnutls_typed_vdata_st address_check_{};
};

Expected<TlsSession, std::string> make_client_session(const TlsCredentials& credentials,
                                                      std::string_view alpn, PeerName& peer,
                                                      ngtcp2_crypto_conn_ref* conn_ref);

Expected<TlsSession, std::string> make_server_session(const TlsCredentials& credentials,
                                                      std::string_view alpn,
                                                      ngtcp2_crypto_conn_ref* conn_ref);

// True when the handshake settled on exactly `alpn`.
bool negotiated_alpn_is(gnutls_session_t session, std::string_view alpn);

}  // namespace scanner::quic
