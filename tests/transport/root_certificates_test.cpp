/*
 * Checks that the embedded roots all load, that a trip through PEM keeps each certificate's bytes
 * and order, and which bundles the parser accepts.
 */
#include "transport/root_certificates.hpp"

#include <gtest/gtest.h>

#include "support/test_ca.hpp"

namespace scanner {
namespace {

TEST(PublicRoots, HoldsEveryEmbeddedCertificate) {
  EXPECT_GT(embedded_public_root_count(), 100u);
  EXPECT_EQ(public_roots().size(), embedded_public_root_count());
}

TEST(RootCertificates, PemRoundTripKeepsTheDer) {
  const auto reloaded = RootCertificates::from_pem(public_roots().pem());
  ASSERT_TRUE(reloaded) << reloaded.error();
  ASSERT_EQ(reloaded->size(), public_roots().size());
  for (std::size_t i = 0; i < reloaded->size(); ++i) {
    EXPECT_EQ(reloaded->der_certificates()[i], public_roots().der_certificates()[i]);
  }
}

TEST(RootCertificates, SkipsOtherBlocksAndRefusesBadBundles) {
  auto ca = TestCa::create();
  const auto server = ca.issue({.dns_names = {"localhost"}});
  const auto mixed = RootCertificates::from_pem(server.private_key_pem + ca.certificate_pem());
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ(mixed->size(), 1u);

  auto corrupt = ca.certificate_pem();
  // '!' is outside the base64 alphabet, so the body no longer decodes.
  corrupt[corrupt.size() / 2] = '!';
  // The lone key is well-formed PEM without a certificate: like the empty string, it must give an
  // error, not an empty set.
  for (const auto& bad :
       {std::string(), std::string("not a certificate"), server.private_key_pem, corrupt}) {
    EXPECT_FALSE(RootCertificates::from_pem(bad)) << bad;
  }
}

}  // namespace
}  // namespace scanner
