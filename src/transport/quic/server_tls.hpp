#pragma once
// The server's TLS: the certificate chain it presents, and its sessions.

#include <ngtcp2/ngtcp2_crypto.h>

#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "transport/quic/tls_credentials.hpp"
#include "transport/quic/tls_session.hpp"

namespace scanner::quic {

// Presents the chain of `certificate_pem` with its private key.
Expected<TlsCredentials, std::string> server_credentials(std::string_view certificate_pem,
                                                         std::string_view private_key_pem);

Expected<TlsSession, std::string> make_server_session(const TlsCredentials& credentials,
                                                      std::string_view alpn,
                                                      ngtcp2_crypto_conn_ref* conn_ref);

}  // namespace scanner::quic
