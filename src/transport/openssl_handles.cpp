/*
 * Turns this thread's OpenSSL error queue into one text.
 */
#include "transport/openssl_handles.hpp"

#include <openssl/err.h>

namespace scanner::openssl {

std::string take_error_text() {
  const unsigned long code = ERR_get_error();
  // Drops the later entries, so that the next failure does not report them.
  ERR_clear_error();
  if (code == 0)
    return "unknown OpenSSL error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace scanner::openssl
