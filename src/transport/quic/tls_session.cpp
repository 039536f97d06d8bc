#include "transport/quic/tls_session.hpp"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <boost/asio/ip/address.hpp>
#include <cstring>

namespace scanner::quic {
namespace {

// QUIC carries TLS 1.3 only; the compatibility mode's fake records have no
// place in QUIC's crypto frames.
constexpr const char* PRIORITIES = "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE";

Expected<TlsSession, std::string> start_session(unsigned role, const TlsCredentials& credentials,
                                                std::string_view alpn,
                                                ngtcp2_crypto_conn_ref* conn_ref) {
  gnutls_session_t raw = nullptr;
  if (int rv = gnutls_init(&raw, role | GNUTLS_NO_END_OF_EARLY_DATA); rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("session", rv));
  }
  TlsSession session(raw);
  if (int rv = gnutls_priority_set_direct(raw, PRIORITIES, nullptr); rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("priorities", rv));
  }
  const int configured = role == GNUTLS_CLIENT ? ngtcp2_crypto_gnutls_configure_client_session(raw)
                                               : ngtcp2_crypto_gnutls_configure_server_session(raw);
  if (configured != 0) {
    return Unexpected(std::string("TLS session cannot serve QUIC"));
  }
  // The crypto helper expects exactly this pointer behind the session.
  gnutls_session_set_ptr(raw, conn_ref);
  if (int rv = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials.get());
      rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("credentials", rv));
  }
  gnutls_datum_t protocol{reinterpret_cast<unsigned char*>(const_cast<char*>(alpn.data())),
                          static_cast<unsigned int>(alpn.size())};
  if (int rv = gnutls_alpn_set_protocols(raw, &protocol, 1, GNUTLS_ALPN_MANDATORY);
      rv != GNUTLS_E_SUCCESS) {
    return Unexpected(describe_tls_error("ALPN", rv));
  }
  return session;
}

}  // namespace

PeerName::PeerName(std::string server_name) : text_(std::move(server_name)) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(text_, ec);
  if (ec) {
    return;
  }
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    std::memcpy(address_.data(), bytes.data(), bytes.size());
    address_size_ = static_cast<unsigned>(bytes.size());
  } else {
    const auto bytes = address.to_v6().to_bytes();
    std::memcpy(address_.data(), bytes.data(), bytes.size());
    address_size_ = static_cast<unsigned>(bytes.size());
  }
  address_check_ = {GNUTLS_DT_IP_ADDRESS, address_.data(), address_size_};
}

Expected<TlsSession, std::string> make_client_session(const TlsCredentials& credentials,
                                                      std::string_view alpn, PeerName& peer,
                                                      ngtcp2_crypto_conn_ref* conn_ref) {
  auto session = start_session(GNUTLS_CLIENT, credentials, alpn, conn_ref);
  if (!session) {
    return session;
  }
  gnutls_session_t raw = session->get();
  if (peer.is_ip_address()) {
    // No SNI for an address; the certificate must name the address itself.
    gnutls_session_set_verify_cert2(raw, &peer.address_check_, 1, 0);
  } else {
    if (int rv = gnutls_server_name_set(raw, GNUTLS_NAME_DNS, peer.text_.data(), peer.text_.size());
        rv != GNUTLS_E_SUCCESS) {
      return Unexpected(describe_tls_error("server name", rv));
    }
    gnutls_session_set_verify_cert(raw, peer.text_.c_str(), 0);
  }
  return session;
}

Expected<TlsSession, std::string> make_server_session(const TlsCredentials& credentials,
                                                      std::string_view alpn,
                                                      ngtcp2_crypto_conn_ref* conn_ref) {
  return start_session(GNUTLS_SERVER, credentials, alpn, conn_ref);
}

bool negotiated_alpn_is(gnutls_session_t session, std::string_view alpn) {
  gnutls_datum_t selected{};
  if (gnutls_alpn_get_selected_protocol(session, &selected) != GNUTLS_E_SUCCESS) {
    return false;
  }
  return std::string_view(reinterpret_cast<const char*>(selected.data), selected.size) == alpn;
}

}  // namespace scanner::quic
