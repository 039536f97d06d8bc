#include "transport/quic/connection_close.hpp"

#include <gnutls/gnutls.h>

#include <cstdio>

namespace scanner::quic {

ConnectionClose ConnectionClose::from(const ngtcp2_ccerr& error) {
  ConnectionClose close;
  switch (error.type) {
    case NGTCP2_CCERR_TYPE_TRANSPORT:
      close.kind = Kind::Transport;
      break;
    case NGTCP2_CCERR_TYPE_APPLICATION:
      close.kind = Kind::Application;
      break;
    default:
      close.kind = Kind::Other;
      break;
  }
  close.code = error.error_code;
  if (error.reason != nullptr) {
    close.reason.assign(reinterpret_cast<const char*>(error.reason), error.reasonlen);
  }
  return close;
}

std::string ConnectionClose::describe() const {
  char code_text[32];
  std::snprintf(code_text, sizeof code_text, "0x%llx", static_cast<unsigned long long>(code));
  std::string text = kind == Kind::Application ? "application error " : "transport error ";
  text += code_text;
  // QUIC carries a TLS alert as the transport error 0x100 + the alert.
  if (kind == Kind::Transport && code >= 0x100 && code <= 0x1ff) {
    const auto alert = static_cast<gnutls_alert_description_t>(code - 0x100);
    const char* name = gnutls_alert_get_name(alert);
    text += ", TLS alert " + std::to_string(code - 0x100) +
            (name != nullptr ? " (" + std::string(name) + ")" : std::string());
  }
  if (!reason.empty()) {
    text += " (" + reason + ")";
  }
  return text;
}

std::string describe_library_error(int code) {
  return ngtcp2_strerror(code);
}

}  // namespace scanner::quic
