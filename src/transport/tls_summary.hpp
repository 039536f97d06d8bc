#pragma once
// The TLS side of a connection in words, for the step reports: what was
// agreed, the chain the server sent, and why it was refused.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string_view>

#include "transport/attempt_report.hpp"

namespace scanner {

CertificateSummary summarize_certificate(X509* certificate);

// A certificate in DER, as another TLS library hands it over.
CertificateSummary summarize_der_certificate(std::string_view der);

// An OpenSSL client session after its handshake, completed or failed.
TlsSummary summarize_tls_session(SSL* session);

}  // namespace scanner
