#pragma once
// TLS for the feed's secure WebSocket: versions 1.2 and 1.3, the chain checked
// against the given roots only, the certificate checked against the host.

#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>
#include <string>

#include "common/expected.hpp"
#include "transport/root_certificates.hpp"
#include "transport/ws_url.hpp"

namespace scanner {

// A client context that trusts `roots` and nothing else: the operating
// system's store is never loaded. No client certificate, no ALPN.
Expected<boost::asio::ssl::context, std::string> make_ws_tls_context(const RootCertificates& roots);

// Names the server for one session: SNI and a DNS name check for host names,
// an IP address check (and no SNI, which cannot carry one) for IP literals.
Expected<Ok, std::string> expect_server_identity(SSL* session, const WsUrl& url);

}  // namespace scanner
