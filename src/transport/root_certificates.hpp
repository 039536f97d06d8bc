#pragma once
// The certificate authorities a feed server's chain must lead to.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace scanner {

// A set of trusted root certificates held as DER blobs, loadable by any TLS
// library: the WebSocket transport builds an OpenSSL store from the blobs,
// the QUIC transport hands GnuTLS the PEM text.
class RootCertificates {
 public:
  // An empty set: trusts nobody.
  RootCertificates() = default;

  // Every CERTIFICATE block of a PEM bundle; other blocks are skipped. Fails on
  // a malformed block and on a bundle without any certificate.
  static Expected<RootCertificates, std::string> from_pem(std::string_view pem_bundle);

  std::span<const std::string> der_certificates() const noexcept { return der_; }
  std::size_t size() const noexcept { return der_.size(); }

  // The whole set as one PEM bundle.
  std::string pem() const;

 private:
  explicit RootCertificates(std::vector<std::string> der) : der_(std::move(der)) {}

  std::vector<std::string> der_;
};

// The public root authorities compiled into the program (Mozilla's set as
// Debian ships it). Never read from disk.
const RootCertificates& public_roots();

// How many certificates were embedded at build time; `public_roots` holds all
// of them unless the embedded text failed to load.
std::size_t embedded_public_root_count() noexcept;

}  // namespace scanner
