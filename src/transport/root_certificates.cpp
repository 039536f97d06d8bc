/*
 * Converts root certificates between PEM text and the DER blobs the set keeps, with OpenSSL
 * decoding and encoding. Loading is all or nothing: a block that fails to parse or a bundle
 * without certificates gives an error, not a partial set. It relies on the thread's OpenSSL error
 * queue, emptied before the first read so that the last entry afterwards tells why reading
 * stopped.
 */
#include "transport/root_certificates.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "transport/openssl_handles.hpp"

namespace scanner {

namespace {

std::string to_der(X509* certificate) {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the output itself, so it must be copied and then
  // released with OPENSSL_free.
  const int length = i2d_X509(certificate, &der);
  if (length <= 0)
    return {};
  std::string blob(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return blob;
}

bool is_end_of_bundle(unsigned long error) {
  return ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
}

}  // namespace

Expected<RootCertificates, std::string> RootCertificates::from_pem(std::string_view pem_bundle) {
  ERR_clear_error();
  auto reader = openssl::memory_reader(pem_bundle);
  std::vector<std::string> der;
  while (true) {
    openssl::Certificate certificate(PEM_read_bio_X509(reader.get(), nullptr, nullptr, nullptr));
    if (!certificate)
      break;
    auto blob = to_der(certificate.get());
    if (blob.empty())
      return Unexpected{openssl::take_error_text()};
    der.push_back(std::move(blob));
  }
  // Reading stops with "no start line" once the bundle is used up; any other
  // reason means a block that did not parse.
  if (!is_end_of_bundle(ERR_peek_last_error())) {
    return Unexpected{"malformed certificate: " + openssl::take_error_text()};
  }
  ERR_clear_error();
  if (der.empty())
    return Unexpected{std::string("no certificate in the bundle")};
  return RootCertificates(std::move(der));
}

std::string RootCertificates::pem() const {
  openssl::Bio writer(BIO_new(BIO_s_mem()));
  for (const auto& blob : der_) {
    // d2i_X509 advances the pointer it is given, hence a separate variable for each blob.
    auto bytes = reinterpret_cast<const unsigned char*>(blob.data());
    openssl::Certificate certificate(d2i_X509(nullptr, &bytes, static_cast<long>(blob.size())));
    if (certificate)
      PEM_write_bio_X509(writer.get(), certificate.get());
  }
  return openssl::memory_contents(writer.get());
}

}  // namespace scanner
