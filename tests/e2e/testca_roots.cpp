// The test build of the program trusts the public roots and the test CA made
// for this build tree, so that it can be run against the simulator over TLS.

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "app/program_roots.hpp"
#include "test_ca_pem.hpp"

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
