/*
 * Starts the client end of a QUIC connection and supplies the decisions that belong to that end.
 * The start-up builds a role object, gives it to a new Connection, creates the ngtcp2 connection
 * with that Connection as its user data, then attaches a TLS session and writes the first packets.
 * The order matters: each step uses what the one before it made. The role also holds the
 * credentials, protocol name and peer name that the TLS session is built from.
 */
#include "transport/quic/client_role.hpp"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include "transport/quic/client_tls.hpp"

namespace scanner::quic {
namespace {

// Within QUIC version 1's limits: at most 20 bytes for an ID, and at least 8 for the destination a
// client makes up for its first packet.
constexpr std::size_t CID_LENGTH = 18;

// A connection ID no one can guess, or nothing when the random source fails.
std::optional<ngtcp2_cid> random_cid() {
  ngtcp2_cid cid{};
  cid.datalen = CID_LENGTH;
  if (gnutls_rnd(GNUTLS_RND_RANDOM, cid.data, cid.datalen) != 0) {
    return std::nullopt;
  }
  return cid;
}

class ClientRole final : public ConnectionRole {
 public:
  ClientRole(std::shared_ptr<const TlsCredentials> credentials, std::string alpn,
             std::string server_name)
      : credentials_(std::move(credentials)),
        alpn_(std::move(alpn)),
        peer_(std::move(server_name)) {}

  const TlsCredentials& credentials() const noexcept { return *credentials_; }
  const std::string& alpn() const noexcept { return alpn_; }
  PeerName& peer() noexcept { return peer_; }

  // Fills only the stateless reset token, so reset_token must have room for
  // NGTCP2_STATELESS_RESET_TOKENLEN bytes. The new ID itself is ignored.
  Expected<Ok, std::string> issue_connection_id(Connection&, const ngtcp2_cid&,
                                                std::uint8_t* reset_token) override {
    if (gnutls_rnd(GNUTLS_RND_RANDOM, reset_token, NGTCP2_STATELESS_RESET_TOKENLEN) != 0) {
      return Unexpected(std::string(RANDOM_FAILURE));
    }
    return Ok{};
  }

  Expected<Ok, std::string> handshake_completed(Connection& connection) override {
    // TLS can finish without the server choosing a protocol; that counts as a mismatch here, just
    // like a different choice.
    if (!negotiated_alpn_is(connection.tls_session(), alpn_)) {
      return Unexpected("TLS handshake failed: the server did not select ALPN " + alpn_);
    }
    return Ok{};
  }

 private:
  std::shared_ptr<const TlsCredentials> credentials_;
  std::string alpn_;
  PeerName peer_;  // GnuTLS points into it for the whole session
};

}  // namespace

Result<std::shared_ptr<Connection>> start_client_connection(Connection::Executor executor,
                                                            ClientStart start) {
  auto owned_role = std::make_unique<ClientRole>(
      std::move(start.credentials), std::move(start.alpn), std::move(start.server_name));
  // Taken before owned_role is moved away. Moving the unique_ptr leaves the object in place, so
  // the reference still serves the TLS set-up below.
  ClientRole& role = *owned_role;
  auto connection = std::make_shared<Connection>(executor, Connection::Setup{
                                                               .socket = std::move(start.socket),
                                                               .local = start.local,
                                                               .remote = start.remote,
                                                               .settings = start.settings,
                                                               .server = false,
                                                               .role = std::move(owned_role),
                                                           });
  // The destination stands in until the server announces an ID of its own; the source is what the
  // server will address this client by.
  const auto destination = random_cid();
  const auto source = random_cid();
  if (!destination || !source) {
    return Unexpected(std::string(RANDOM_FAILURE));
  }
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  // Both structs are declared without initial values, so this call must come before ngtcp2 reads
  // them.
  connection->library_settings(settings, params);
  ngtcp2_callbacks callbacks = Connection::library_callbacks();
  // The first callback installs the Initial keys, which derive from the destination ID; the second
  // derives them again when a Retry changes that ID.
  callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
  callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;

  const ngtcp2_path path = connection->path();
  ngtcp2_conn* conn = nullptr;
  if (int rv = ngtcp2_conn_client_new(&conn, &*destination, &*source, &path, NGTCP2_PROTO_VER_V1,
                                      &callbacks, &settings, &params, nullptr, connection.get());
      rv != 0) {
    return Unexpected("QUIC connection: " + describe_library_error(rv));
  }
  if (auto adopted = connection->adopt(conn); !adopted) {
    return Unexpected(adopted.error());
  }
  auto session =
      make_client_session(role.credentials(), role.alpn(), role.peer(), connection->conn_ref());
  if (!session) {
    return Unexpected(session.error());
  }
  connection->attach_tls(std::move(*session));
  connection->write_packets();  // the ClientHello
  return connection;
}

}  // namespace scanner::quic
