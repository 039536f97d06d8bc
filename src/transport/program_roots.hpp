#pragma once
// The certificate authorities a program trusts for its feed, chosen when it
// is linked: program_roots_public.cpp (the library scanner_program_roots)
// for every program that is installed, program_roots_test_ca.cpp for the
// test builds only, which trust one more authority so that they can be run
// over TLS against the simulator.

#include "transport/root_certificates.hpp"

namespace scanner {

const RootCertificates& program_roots();

}  // namespace scanner
