/*
 * Builds the server end of a connection from a client's first packet and supplies the role that
 * ties it to its owner through hooks. start_server_connection() creates the connection with its
 * role, then the ngtcp2 state, then the TLS session, and last registers the first connection ID.
 * Later IDs pass through the role, which derives their reset tokens and reports them as they come
 * and go.
 */
#include "transport/quic/server_role.hpp"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <boost/asio/post.hpp>

#include "transport/quic/server_tls.hpp"

namespace scanner::quic {
namespace {

// Must equal the length server.cpp passes to its packet decoder.
constexpr std::size_t CID_LENGTH = 18;  // the length of every ID we issue

class ServerRole final : public ConnectionRole {
 public:
  ServerRole(std::shared_ptr<const TlsCredentials> credentials, ServerHooks hooks)
      : credentials_(std::move(credentials)), hooks_(std::move(hooks)) {}

  const TlsCredentials& credentials() const noexcept { return *credentials_; }

  // The token that lets the client recognise a stateless reset for `cid`.
  Expected<Ok, std::string> reset_token(const ngtcp2_cid& cid, std::uint8_t* token) const {
    // The token depends only on the secret and the ID, so it can be computed again later without
    // being stored. The caller's buffer must hold the 16 bytes QUIC gives a reset token.
    if (ngtcp2_crypto_generate_stateless_reset_token(token, hooks_.reset_secret.data(),
                                                     hooks_.reset_secret.size(), &cid) != 0) {
      return Unexpected(std::string("QUIC connection: cannot make a stateless reset token"));
    }
    return Ok{};
  }

  void add_connection_id(Connection& connection, const ngtcp2_cid& cid) {
    hooks_.add_connection_id(connection, {cid.data, cid.datalen});
  }

  Expected<Ok, std::string> issue_connection_id(Connection& connection, const ngtcp2_cid& cid,
                                                std::uint8_t* token) override {
    // The token comes first: if it fails, the ID is never registered for routing.
    if (auto made = reset_token(cid, token); !made) {
      return made;
    }
    add_connection_id(connection, cid);
    return Ok{};
  }

  void retire_connection_id(Connection& connection, std::span<const std::uint8_t> cid) override {
    hooks_.remove_connection_id(connection, cid);
  }

  Expected<Ok, std::string> handshake_completed(Connection& connection) override {
    if (hooks_.handshake_completed) {
      // Posted, so the hook runs after the current call into the connection has returned, not in
      // the middle of it. The captured pointer keeps the connection alive until then, and with it
      // this role, which the connection owns.
      boost::asio::post(connection.executor(), [this, keep = connection.shared_from_this()] {
        hooks_.handshake_completed(*keep);
      });
    }
    return Ok{};
  }

  void finished(Connection& connection) override {
    if (hooks_.finished) {
      hooks_.finished(connection);
    }
  }

 private:
  std::shared_ptr<const TlsCredentials> credentials_;
  // The hooks that add and remove IDs are called unchecked and must be set; those for a completed
  // handshake and a finished connection may be empty.
  ServerHooks hooks_;
};

}  // namespace

Result<std::shared_ptr<Connection>> start_server_connection(Connection::Executor executor,
                                                            ServerStart start,
                                                            const ngtcp2_pkt_hd& header) {
  auto owned_role = std::make_unique<ServerRole>(std::move(start.credentials), start.hooks);
  // Ownership moves into the connection below; the reference stays usable for the rest of the
  // setup because the connection holds the role.
  ServerRole& role = *owned_role;
  auto connection = std::make_shared<Connection>(executor, Connection::Setup{
                                                               .socket = std::move(start.socket),
                                                               .local = start.local,
                                                               .remote = start.remote,
                                                               .settings = start.settings,
                                                               .server = true,
                                                               .role = std::move(owned_role),
                                                           });
  ngtcp2_cid source{};
  source.datalen = CID_LENGTH;
  // The ID is random so that it is unpredictable and, at 18 bytes, practically never collides with
  // another key in the owner's map.
  if (gnutls_rnd(GNUTLS_RND_RANDOM, source.data, source.datalen) != 0) {
    return Unexpected(std::string(RANDOM_FAILURE));
  }
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  connection->library_settings(settings, params);
  // Without these ngtcp2 asserts: the client checks that we echo its first DCID.
  params.original_dcid = header.dcid;
  params.original_dcid_present = 1;
  params.stateless_reset_token_present = 1;
  // The first ID's token travels in the transport parameters, so it is made here;
  // issue_connection_id() makes those of later IDs.
  if (auto made = role.reset_token(source, params.stateless_reset_token); !made) {
    return Unexpected(made.error());
  }
  ngtcp2_callbacks callbacks = Connection::library_callbacks();
  // Only a server receives a client's Initial; this callback derives the Initial keys from the
  // client's destination ID.
  callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;

  const ngtcp2_path path = connection->path();
  ngtcp2_conn* conn = nullptr;
  // The client's source ID becomes the ID we send to. The raw connection pointer is the user data
  // ngtcp2 hands to the callbacks, so the connection must outlive the ngtcp2 state.
  if (int rv = ngtcp2_conn_server_new(&conn, &header.scid, &source, &path, header.version,
                                      &callbacks, &settings, &params, nullptr, connection.get());
      rv != 0) {
    return Unexpected("QUIC connection: " + describe_library_error(rv));
  }
  if (auto adopted = connection->adopt(conn); !adopted) {
    return Unexpected(adopted.error());
  }
  // The session refers to the connection through conn_ref(), so it is made once the ngtcp2 state
  // has been adopted.
  auto session = make_server_session(role.credentials(), start.alpn, connection->conn_ref());
  if (!session) {
    return Unexpected(session.error());
  }
  connection->attach_tls(std::move(*session));
  // Registered after the last step that can fail, so an abandoned start leaves no entry behind.
  role.add_connection_id(*connection, source);
  return connection;
}

}  // namespace scanner::quic
