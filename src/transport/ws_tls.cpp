/*
 * Prepares the client side of TLS for the WebSocket feed: a context limited to TLS 1.2 and 1.3
 * that accepts only chains leading to the given roots, then, for each session, the name or address
 * the server's certificate must match. The identity must be set before the handshake, because the
 * certificate is verified during it.
 */
#include "transport/ws_tls.hpp"

#include "transport/openssl_handles.hpp"

namespace scanner {

namespace ssl = boost::asio::ssl;

Expected<ssl::context, std::string> make_ws_tls_context(const RootCertificates& roots) {
  ssl::context context(ssl::context::tls_client);
  SSL_CTX* native = context.native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) != 1) {
    return Unexpected{"TLS versions: " + openssl::take_error_text()};
  }

  openssl::CertificateStore store(X509_STORE_new());
  if (!store)
    return Unexpected{"certificate store: " + openssl::take_error_text()};
  // The store takes its own reference to each certificate, so the local handle may go; one bad
  // root fails the whole context.
  for (const auto& der : roots.der_certificates()) {
    auto bytes = reinterpret_cast<const unsigned char*>(der.data());
    openssl::Certificate root(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    if (!root || X509_STORE_add_cert(store.get(), root.get()) != 1) {
      return Unexpected{"root certificate: " + openssl::take_error_text()};
    }
  }
  SSL_CTX_set_cert_store(native, store.release());  // the context owns it now

  boost::system::error_code error;
  context.set_verify_mode(ssl::verify_peer, error);
  if (error)
    return Unexpected{"verify mode: " + error.message()};
  return context;
}

Expected<Ok, std::string> expect_server_identity(SSL* session, const WsUrl& url) {
  if (url.host_is_ip) {
    // An IP address is matched as an address, and no server name is sent, since that extension
    // carries only DNS names.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), url.host.c_str()) != 1) {
      return Unexpected{"IP address check: " + openssl::take_error_text()};
    }
    return Ok{};
  }
  // The first call merely announces the name to the server; the second makes verification compare
  // it with the certificate.
  if (SSL_set_tlsext_host_name(session, url.host.c_str()) != 1 ||
      SSL_set1_host(session, url.host.c_str()) != 1) {
    return Unexpected{"server name: " + openssl::take_error_text()};
  }
  return Ok{};
}

}  // namespace scanner
