/*
 * Turns a GnuTLS session into a TlsSummary of plain strings and flags, read after the handshake
 * whether it succeeded or not. Each value is asked for separately and left at its default when
 * GnuTLS has none, so a failed handshake still yields whatever was settled before it broke off.
 * The peer's chain is gathered before the verdict, because the verdict depends on whether a
 * certificate arrived at all.
 */
#include "transport/quic/tls_summary.hpp"

#include <array>
#include <string>
#include <utility>

#include "transport/tls_summary.hpp"

namespace scanner::quic {

namespace {

std::string refusal(unsigned status) {
  // The plain names of the usual refusals first, then whatever else is set.
  constexpr std::array<std::pair<unsigned, const char*>, 6> reasons{{
      {GNUTLS_CERT_SIGNER_NOT_FOUND, "unknown issuer"},
      {GNUTLS_CERT_EXPIRED, "expired"},
      {GNUTLS_CERT_NOT_ACTIVATED, "not yet valid"},
      {GNUTLS_CERT_UNEXPECTED_OWNER, "name mismatch"},
      {GNUTLS_CERT_REVOKED, "revoked"},
      {GNUTLS_CERT_SIGNATURE_FAILURE, "bad signature"},
  }};
  std::string text;
  for (const auto& [flag, name] : reasons) {
    if ((status & flag) != 0)
      text += (text.empty() ? "" : ", ") + std::string(name);
  }
  gnutls_datum_t words{};
  if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &words, 0) == 0) {
    // Both empty() tests see text as it was before the append, so the parentheses come as a pair
    // or not at all. With the expired flag set the result is "expired (GnuTLS's words)"; with none
    // of the six flags it is GnuTLS's words alone.
    text += (text.empty() ? "" : " (") +
            std::string(reinterpret_cast<const char*>(words.data), words.size) +
            (text.empty() ? "" : ")");
    gnutls_free(words.data);
  }
  return text;
}

}  // namespace

TlsSummary summarize_tls_session(gnutls_session_t session, bool completed) {
  TlsSummary summary;
  if (completed) {
    if (const char* version = gnutls_protocol_get_name(gnutls_protocol_get_version(session)))
      summary.version = version;
    if (const char* suite = gnutls_ciphersuite_get(session))
      summary.cipher = suite;
  }
  std::array<char, 256> name{};
  std::size_t name_size = name.size();
  unsigned name_type = 0;
  if (gnutls_server_name_get(session, name.data(), &name_size, &name_type, 0) == GNUTLS_E_SUCCESS &&
      name_type == GNUTLS_NAME_DNS) {
    summary.server_name.assign(name.data(), name_size);
  }
  gnutls_datum_t alpn{};
  if (gnutls_alpn_get_selected_protocol(session, &alpn) == GNUTLS_E_SUCCESS)
    summary.alpn.assign(reinterpret_cast<const char*>(alpn.data), alpn.size);

  unsigned count = 0;
  const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
  for (unsigned i = 0; chain != nullptr && i < count; ++i) {
    summary.chain.push_back(summarize_der_certificate(
        std::string_view(reinterpret_cast<const char*>(chain[i].data), chain[i].size)));
  }
  const unsigned status = gnutls_session_get_verify_cert_status(session);
  // A status of zero is not enough: with an empty chain there was nothing to check, so that case
  // counts as unverified and gets its own wording.
  summary.verified = status == 0 && !summary.chain.empty();
  if (!summary.verified)
    summary.verification = summary.chain.empty() ? "no certificate received" : refusal(status);
  return summary;
}

}  // namespace scanner::quic
