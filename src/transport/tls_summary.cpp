/*
 * Turns OpenSSL certificates and a client session into plain strings for the step reports. The
 * session summary runs each certificate of the received chain through the same path as a single
 * DER certificate, which is parsed first. Values that can't be read become a placeholder or are
 * left out, so one odd field doesn't lose the rest. The pointers passed in are borrowed; only
 * objects created here are freed.
 */
#include "transport/tls_summary.hpp"

#include <openssl/x509v3.h>

#include <array>
#include <boost/asio/ip/address.hpp>
#include <cstdio>
#include <ctime>
#include <memory>

#include "transport/openssl_handles.hpp"

namespace scanner {

namespace {

// Prints into a memory BIO and returns its contents. The RFC 2253 flags put the most specific part
// first, as in "CN=a,O=b", and clearing ASN1_STRFLGS_ESC_MSB leaves non-ASCII characters readable
// instead of as hex escapes.
std::string name_text(const X509_NAME* name) {
  if (name == nullptr)
    return {};
  openssl::Bio text(BIO_new(BIO_s_mem()));
  // Escapes nothing: whoever prints it escapes what the server wrote.
  X509_NAME_print_ex(text.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  return openssl::memory_contents(text.get());
}

std::string time_text(const ASN1_TIME* time) {
  std::tm moment{};
  // Null has to be caught before the call: ASN1_TIME_to_tm reads a null time as the current time
  // and would succeed.
  if (time == nullptr || ASN1_TIME_to_tm(time, &moment) != 1)
    return "?";
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &moment);
  return text.data();
}

std::string ip_text(const ASN1_OCTET_STRING* bytes) {
  const auto size = static_cast<std::size_t>(ASN1_STRING_length(bytes));
  const unsigned char* data = ASN1_STRING_get0_data(bytes);
  if (size == 4) {
    boost::asio::ip::address_v4::bytes_type v4;
    std::copy(data, data + 4, v4.begin());
    return boost::asio::ip::address_v4(v4).to_string();
  }
  if (size == 16) {
    boost::asio::ip::address_v6::bytes_type v6;
    std::copy(data, data + 16, v6.begin());
    return boost::asio::ip::address_v6(v6).to_string();
  }
  return "?";
}

std::vector<std::string> alt_names(X509* certificate) {
  using Names = std::unique_ptr<GENERAL_NAMES, openssl::Deleter<&GENERAL_NAMES_free>>;
  // The decoded list belongs to the caller, hence the owning pointer. It is null when the
  // certificate has no such extension or it can't be decoded; the loop then doesn't run and the
  // result is empty.
  Names names(static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
  std::vector<std::string> texts;
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    if (name->type == GEN_DNS) {
      const auto* dns = name->d.dNSName;
      // Built from pointer and length, since an ASN.1 string may contain NUL bytes that would cut
      // a C string short.
      texts.push_back("DNS:" +
                      std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                                  static_cast<std::size_t>(ASN1_STRING_length(dns))));
    } else if (name->type == GEN_IPADD) {
      texts.push_back("IP:" + ip_text(name->d.iPAddress));
    }
  }
  return texts;
}

// The verifier's own words, after the plain name of the usual refusals.
std::string refusal(long code) {
  const std::string words = X509_verify_cert_error_string(code);
  switch (code) {
    // These five all mean that the chain could not be traced to a trusted root, so they share one
    // plain name.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "unknown issuer (" + words + ")";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "expired (" + words + ")";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "not yet valid (" + words + ")";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "name mismatch (" + words + ")";
    default:
      return words;
  }
}

}  // namespace

CertificateSummary summarize_certificate(X509* certificate) {
  return {
      .subject = name_text(X509_get_subject_name(certificate)),
      .issuer = name_text(X509_get_issuer_name(certificate)),
      .not_before = time_text(X509_get0_notBefore(certificate)),
      .not_after = time_text(X509_get0_notAfter(certificate)),
      .alt_names = alt_names(certificate),
  };
}

CertificateSummary summarize_der_certificate(std::string_view der) {
  // d2i_X509 moves the pointer it is given past what it parsed, so it gets this local one.
  auto bytes = reinterpret_cast<const unsigned char*>(der.data());
  openssl::Certificate certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
  if (!certificate)
    return {.subject = "(a certificate that does not parse)"};
  return summarize_certificate(certificate.get());
}

TlsSummary summarize_tls_session(SSL* session) {
  TlsSummary summary;
  // Before the handshake finishes there is no agreed version or cipher, so a failed one leaves
  // both unset.
  if (SSL_is_init_finished(session)) {
    summary.version = SSL_get_version(session);
    if (const SSL_CIPHER* cipher = SSL_get_current_cipher(session))
      summary.cipher = SSL_CIPHER_get_name(cipher);
  }
  if (const char* name = SSL_get_servername(session, TLSEXT_NAMETYPE_host_name))
    summary.server_name = name;
  // A client's list holds the server's own certificate first.
  if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(session)) {
    for (int i = 0; i < sk_X509_num(chain); ++i)
      summary.chain.push_back(summarize_certificate(sk_X509_value(chain, i)));
  }
  const long verdict = SSL_get_verify_result(session);
  // OpenSSL also reports X509_V_OK when the peer sent no certificate, so the verdict counts only
  // with a chain to back it.
  summary.verified = verdict == X509_V_OK && !summary.chain.empty();
  if (!summary.verified)
    summary.verification = summary.chain.empty() ? "no certificate received" : refusal(verdict);
  return summary;
}

}  // namespace scanner
