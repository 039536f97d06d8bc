#include <cstddef>
#include <string_view>

#include "transport/root_certificates.hpp"

namespace scanner {

namespace generated {
// Made at build time from Debian's ca-certificates (tools/embed_public_roots.cmake).
extern const std::string_view PUBLIC_ROOTS_PEM;
extern const std::size_t PUBLIC_ROOTS_COUNT;
}  // namespace generated

const RootCertificates& public_roots() {
  // The text was checked when it was generated; should it still fail to load,
  // an empty set makes every TLS connection fail rather than trust too much.
  static const RootCertificates roots = [] {
    auto loaded = RootCertificates::from_pem(generated::PUBLIC_ROOTS_PEM);
    return loaded ? std::move(loaded).value() : RootCertificates();
  }();
  return roots;
}

std::size_t embedded_public_root_count() noexcept {
  return generated::PUBLIC_ROOTS_COUNT;
}

}  // namespace scanner
