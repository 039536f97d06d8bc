/*
 * Makes throwaway P-256 keys and certificates with OpenSSL, either signed by a test authority or
 * by themselves, and returns them as PEM text. Each certificate is built in the same order: basic
 * fields and key, issuer name, extensions, then the signature, which has to come last because it
 * covers all the rest. A step that fails throws an error with the step's name and OpenSSL's own
 * text.
 */
#include "support/test_ca.hpp"

#include <openssl/pem.h>

#include <stdexcept>

namespace scanner {

namespace {

constexpr long HOUR = 60 * 60;
constexpr long DAY = 24 * HOUR;

void check(bool succeeded, const char* step) {
  if (!succeeded)
    throw std::runtime_error(std::string(step) + ": " + openssl::take_error_text());
}

openssl::PrivateKey new_p256_key() {
  openssl::PrivateKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "EC key");
  return key;
}

// A v3 certificate for `key` with the common name and validity set;
// extensions and the signature come later.
openssl::Certificate new_certificate(EVP_PKEY* key, const std::string& common_name, long serial,
                                     bool expired) {
  openssl::Certificate certificate(X509_new());
  check(certificate != nullptr, "X509_new");
  X509* x509 = certificate.get();
  check(X509_set_version(x509, X509_VERSION_3) == 1, "version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(x509), serial) == 1, "serial");
  // Both are seconds from now. A valid certificate runs from an hour ago to a day ahead, so a
  // slightly late clock still accepts it; an expired one ran from two days ago to one day ago.
  const long not_before = expired ? -2 * DAY : -HOUR;
  const long not_after = expired ? -DAY : DAY;
  check(X509_gmtime_adj(X509_getm_notBefore(x509), not_before) != nullptr, "not before");
  check(X509_gmtime_adj(X509_getm_notAfter(x509), not_after) != nullptr, "not after");
  X509_NAME* name = X509_get_subject_name(x509);
  // The length -1 lets OpenSSL measure the name up to its terminating zero.
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                                   -1, 0) == 1,
        "common name");
  check(X509_set_pubkey(x509, key) == 1, "public key");
  return certificate;
}

void add_extension(X509* subject, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The values "hash" and "keyid" are worked out from these two certificates: the first from the
  // subject's public key, the second from the issuer's key identifier. So the subject's key must
  // be set already, and an issuer needs its own identifier before "keyid" is asked for.
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  openssl::Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  check(extension != nullptr, value.c_str());
  // OpenSSL adds a copy, so the local extension is still freed here.
  check(X509_add_ext(subject, extension.get(), -1) == 1, "add extension");
}

std::string subject_alt_names(const IssueOptions& options) {
  std::string names;
  auto append = [&](const char* kind, const std::string& value) {
    names += names.empty() ? "" : ",";
    names += kind;
    names += value;
  };
  for (const auto& dns : options.dns_names)
    append("DNS:", dns);
  for (const auto& ip : options.ip_addresses)
    append("IP:", ip);
  return names;
}

// Leaf extensions: a TLS server's key, for the names asked for.
void make_server_certificate(X509* leaf, X509* issuer, const IssueOptions& options) {
  add_extension(leaf, issuer, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(leaf, issuer, NID_key_usage, "critical,digitalSignature");
  add_extension(leaf, issuer, NID_ext_key_usage, "serverAuth");
  add_extension(leaf, issuer, NID_subject_key_identifier, "hash");
  const auto names = subject_alt_names(options);
  if (!names.empty())
    add_extension(leaf, issuer, NID_subject_alt_name, names);
}

// The first DNS name wins, then the first IP address; the fixed text is used only when both lists
// are empty.
std::string common_name_for(const IssueOptions& options) {
  if (!options.dns_names.empty())
    return options.dns_names.front();
  if (!options.ip_addresses.empty())
    return options.ip_addresses.front();
  return "scanner test server";
}

std::string to_pem(X509* certificate) {
  openssl::Bio writer(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(writer.get(), certificate) == 1, "certificate PEM");
  return openssl::memory_contents(writer.get());
}

std::string to_pem(EVP_PKEY* key) {
  openssl::Bio writer(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted and can be loaded without a passphrase.
  check(PEM_write_bio_PrivateKey(writer.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  return openssl::memory_contents(writer.get());
}

void sign(X509* certificate, EVP_PKEY* key) {
  // Success returns the signature's size, not 1, hence the comparison with zero.
  check(X509_sign(certificate, key, EVP_sha256()) > 0, "sign");
}

}  // namespace

// The authority is its own issuer, so its name is copied from subject to issuer and its own key
// signs it. `ca` only borrows from `certificate` and is used before the move at the end.
TestCa TestCa::create(std::string common_name) {
  auto key = new_p256_key();
  auto certificate = new_certificate(key.get(), common_name, 1, false);
  X509* ca = certificate.get();
  check(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "issuer");
  add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca, ca, NID_subject_key_identifier, "hash");
  sign(ca, key.get());
  return TestCa(std::move(key), std::move(certificate));
}

std::string TestCa::certificate_pem() const {
  return to_pem(certificate_.get());
}

// Goes through PEM, so the roots are loaded from text as a certificate file's contents would be.
RootCertificates TestCa::roots() const {
  auto roots = RootCertificates::from_pem(certificate_pem());
  if (!roots)
    throw std::runtime_error(roots.error());
  return std::move(roots).value();
}

// Each call makes a new key and takes the next serial number, so certificates from one authority
// don't share a serial.
TestCertificate TestCa::issue(IssueOptions options) {
  auto key = new_p256_key();
  auto certificate =
      new_certificate(key.get(), common_name_for(options), next_serial_++, options.expired);
  X509* leaf = certificate.get();
  check(X509_set_issuer_name(leaf, X509_get_subject_name(certificate_.get())) == 1, "issuer");
  make_server_certificate(leaf, certificate_.get(), options);
  add_extension(leaf, certificate_.get(), NID_authority_key_identifier, "keyid");
  // The authority's key signs; the leaf's own key only goes back to the caller with the
  // certificate.
  sign(leaf, key_.get());
  return {to_pem(leaf), to_pem(key.get())};
}

// Has the same server extensions as an issued certificate, but names and signs itself. It carries
// CA:FALSE and no authority key identifier, and its serial is 1 each time.
TestCertificate make_self_signed_certificate(IssueOptions options) {
  auto key = new_p256_key();
  auto certificate = new_certificate(key.get(), common_name_for(options), 1, options.expired);
  X509* leaf = certificate.get();
  check(X509_set_issuer_name(leaf, X509_get_subject_name(leaf)) == 1, "issuer");
  make_server_certificate(leaf, leaf, options);
  sign(leaf, key.get());
  return {to_pem(leaf), to_pem(key.get())};
}

}  // namespace scanner
