// For test builds only, never installed: the public roots and the test CA
// made for this build tree, whose key lies in that tree. tests/e2e builds it
// beside the CA it embeds.

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "test_ca_pem.hpp"
#include "transport/program_roots.hpp"

namespace scanner {

const RootCertificates& program_roots() {
  static const RootCertificates roots = [] {
    auto loaded = RootCertificates::from_pem(public_roots().pem() + std::string(TEST_CA_PEM));
    if (!loaded) {
      std::cerr << "the embedded test CA does not load: " << loaded.error() << std::endl;
      std::abort();
    }
    return std::move(*loaded);
  }();
  return roots;
}

}  // namespace scanner
