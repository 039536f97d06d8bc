#pragma once
// Certificates made in-process for TLS tests: a CA of their own that the
// client under test is told to trust, and leaf certificates it issues.

#include <string>
#include <vector>

#include "transport/openssl_handles.hpp"
#include "transport/root_certificates.hpp"

namespace scanner {

struct IssueOptions {
  std::vector<std::string> dns_names = {};
  std::vector<std::string> ip_addresses = {};
  bool expired = false;  // valid until yesterday
};

struct TestCertificate {
  std::string certificate_pem;
  std::string private_key_pem;
};

class TestCa {
 public:
  static TestCa create(std::string common_name = "scanner test CA");

  std::string certificate_pem() const;
  RootCertificates roots() const;

  // A server certificate for the given names, signed by this CA.
  TestCertificate issue(IssueOptions options);

 private:
  TestCa(openssl::PrivateKey key, openssl::Certificate certificate)
      : key_(std::move(key)), certificate_(std::move(certificate)) {}

  openssl::PrivateKey key_;
  openssl::Certificate certificate_;
  long next_serial_ = 2;
};

// A server certificate that vouches for itself: no CA stands behind it.
TestCertificate make_self_signed_certificate(IssueOptions options);

}  // namespace scanner
