// The installed programs trust exactly the public roots compiled into them.

#include "transport/program_roots.hpp"

namespace scanner {

const RootCertificates& program_roots() {
  return public_roots();
}

}  // namespace scanner
