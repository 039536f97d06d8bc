/*
 * Prepares the GnuTLS side of a client connection: which roots it trusts, whom it expects to reach
 * and which protocol it accepts. A PeerName settles once whether the server was given as an IP
 * address or a host name, and the session set-up picks its certificate check from that. The
 * protocol check is separate, since it has an answer only after the handshake.
 */
#include "transport/quic/client_tls.hpp"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <boost/asio/ip/address.hpp>
#include <cstring>

namespace scanner::quic {

Expected<TlsCredentials, std::string> client_credentials(std::string_view trusted_pem) {
  auto credentials = TlsCredentials::allocate();
  if (!credentials) {
    return credentials;
  }
  const gnutls_datum_t pem = tls_datum(trusted_pem);
  // Returns the number of certificates loaded; none means nothing would verify.
  int loaded = gnutls_certificate_set_x509_trust_mem(credentials->get(), &pem, GNUTLS_X509_FMT_PEM);
  if (loaded < 0) {
    return Unexpected(describe_tls_error("trusted certificates", loaded));
  }
  if (loaded == 0) {
    return Unexpected(std::string("TLS trusted certificates: none given"));
  }
  return credentials;
}

// Parses the text as an address without throwing; a parse error means it is a host name, and the
// address fields are left alone. IPv4 fills 4 bytes of address_, IPv6 fills 16.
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
  // Points into this object's own address_, so it holds only while the PeerName stays where it is.
  address_check_ = {GNUTLS_DT_IP_ADDRESS, address_.data(), address_size_};
}

// The peer must outlive the session: GnuTLS keeps pointers to the name or address check and reads
// them during the handshake.
Expected<TlsSession, std::string> make_client_session(const TlsCredentials& credentials,
                                                      std::string_view alpn, PeerName& peer,
                                                      ngtcp2_crypto_conn_ref* conn_ref) {
  auto session = start_tls_session(GNUTLS_CLIENT, ngtcp2_crypto_gnutls_configure_client_session,
                                   credentials, alpn, conn_ref);
  if (!session) {
    return session;
  }
  gnutls_session_t raw = session->get();
  if (peer.is_ip_address()) {
    // No SNI for an address; the certificate must name the address itself.
    gnutls_session_set_verify_cert2(raw, peer.address_check(), 1, 0);
  } else {
    const std::string& name = peer.text();
    if (int rv = gnutls_server_name_set(raw, GNUTLS_NAME_DNS, name.data(), name.size());
        rv != GNUTLS_E_SUCCESS) {
      return Unexpected(describe_tls_error("server name", rv));
    }
    gnutls_session_set_verify_cert(raw, name.c_str(), 0);
  }
  return session;
}

bool negotiated_alpn_is(gnutls_session_t session, std::string_view alpn) {
  gnutls_datum_t selected{};
  if (gnutls_alpn_get_selected_protocol(session, &selected) != GNUTLS_E_SUCCESS) {
    return false;
  }
  // The selected name is not null-terminated, so its size bounds the comparison: "h3" against
  // "h3-29" is 2 bytes against 5, hence false.
  return std::string_view(reinterpret_cast<const char*>(selected.data), selected.size) == alpn;
}

}  // namespace scanner::quic
