// The installed program trusts the public roots compiled into it and nothing
// else: above all not the test CA, whose key lies in the build tree.
#include "transport/program_roots.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_ca_pem.hpp"

namespace scanner {
namespace {

TEST(ProgramRoots, AreExactlyTheEmbeddedPublicRoots) {
  const RootCertificates& roots = program_roots();
  EXPECT_EQ(roots.size(), embedded_public_root_count());
  EXPECT_GT(roots.size(), 100u);
  EXPECT_TRUE(std::ranges::equal(roots.der_certificates(), public_roots().der_certificates()));

  const auto test_ca = RootCertificates::from_pem(TEST_CA_PEM);
  ASSERT_TRUE(test_ca);
  ASSERT_EQ(test_ca->size(), 1u);
  EXPECT_EQ(std::ranges::count(roots.der_certificates(), test_ca->der_certificates().front()), 0);
}

}  // namespace
}  // namespace scanner
