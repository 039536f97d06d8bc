#pragma once
// How a connection ended, as the peer stated it in its CONNECTION_CLOSE.

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <string>

namespace scanner::quic {

struct ConnectionClose {
  enum class Kind { Transport, Application, Other };
  Kind kind = Kind::Other;
  std::uint64_t code = 0;
  std::string reason;

  // Copies the reason: ngtcp2 owns the bytes it points to.
  static ConnectionClose from(const ngtcp2_ccerr& error);

  // "application error 0 (auth-failed)", "transport error 0x178", ...
  std::string describe() const;
};

// ngtcp2's own text for a library error code.
std::string describe_library_error(int code);

}  // namespace scanner::quic
