// The installed program trusts exactly the public roots compiled into it.

#include "app/program_roots.hpp"

namespace scanner {

const RootCertificates& program_roots() {
  return public_roots();
}

}  // namespace scanner
