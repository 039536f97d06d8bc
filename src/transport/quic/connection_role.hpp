#pragma once
// What differs between the two ends of a connection once it runs: how our
// connection IDs are issued and retired, and what a finished handshake or a
// finished connection means. The client's role is in client_role.*, the
// server's in the server's own library, so that the program holds no server
// code.

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <span>
#include <string>

#include "common/expected.hpp"

namespace scanner::quic {

class Connection;

class ConnectionRole {
 public:
  virtual ~ConnectionRole() = default;

  // Fills the stateless reset token of `cid`, a new connection ID of ours.
  virtual Expected<Ok, std::string> issue_connection_id(Connection& connection,
                                                        const ngtcp2_cid& cid,
                                                        std::uint8_t* reset_token) = 0;
  // The peer no longer uses one of our connection IDs.
  virtual void retire_connection_id(Connection&, std::span<const std::uint8_t>) {}
  // The handshake is done; an error fails it (with that reason).
  virtual Expected<Ok, std::string> handshake_completed(Connection& connection) = 0;
  // The connection is over and its closing period has passed.
  virtual void finished(Connection&) {}
};

}  // namespace scanner::quic
