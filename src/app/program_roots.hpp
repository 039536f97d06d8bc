#pragma once
// The certificate authorities the program trusts for its feed. Defined apart
// from the program's logic so that a test build of the program can trust one
// more authority without the installed program ever doing so.

#include "transport/root_certificates.hpp"

namespace scanner {

const RootCertificates& program_roots();

}  // namespace scanner
