// What ngtcp2 tells a connection while it reads packets and handles timers.
// Callbacks only record facts; sending happens after ngtcp2 returns.
#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <boost/asio/post.hpp>

#include "transport/quic/connection.hpp"

namespace scanner::quic {

struct Callbacks {
  static Connection& self(void* user_data) { return *static_cast<Connection*>(user_data); }

  // ngtcp2 gives this callback no way to fail: the connection notes the
  // failure and ends before it sends anything made with these bytes.
  static void random(std::uint8_t* dest, std::size_t length, const ngtcp2_rand_ctx* context) {
    if (gnutls_rnd(GNUTLS_RND_NONCE, dest, length) != 0 && context->native_handle != nullptr) {
      static_cast<Connection*>(context->native_handle)->random_failed_ = true;
    }
  }

  static int new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token,
                               std::size_t length, void* user_data) {
    Connection& connection = self(user_data);
    if (gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, length) != 0) {
      return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    cid->datalen = length;
    if (connection.is_server_) {
      const auto& secret = connection.hooks_.reset_secret;
      if (ngtcp2_crypto_generate_stateless_reset_token(token, secret.data(), secret.size(), cid) !=
          0) {
        return NGTCP2_ERR_CALLBACK_FAILURE;
      }
      connection.hooks_.add_connection_id(connection, {cid->data, cid->datalen});
    } else if (gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN) != 0) {
      return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    return 0;
  }

  static int remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid, void* user_data) {
    Connection& connection = self(user_data);
    if (connection.is_server_) {
      connection.hooks_.remove_connection_id(connection, {cid->data, cid->datalen});
    }
    return 0;
  }

  static int handshake_completed(ngtcp2_conn*, void* user_data) {
    Connection& connection = self(user_data);
    if (!connection.is_server_ && !negotiated_alpn_is(connection.tls_.get(), connection.alpn_)) {
      connection.callback_error_ =
          "TLS handshake failed: the server did not select ALPN " + connection.alpn_;
      return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    if (connection.phase_ == Connection::Phase::Handshaking) {
      connection.phase_ = Connection::Phase::Established;
    }
    if (connection.is_server_ && connection.hooks_.handshake_completed) {
      boost::asio::post(connection.executor_, [keep = connection.shared_from_this()] {
        keep->hooks_.handshake_completed(*keep);
      });
    }
    return 0;
  }

  static int stream_open(ngtcp2_conn* conn, std::int64_t id, void* user_data) {
    Connection& connection = self(user_data);
    if (connection.refuses_peer_stream(id)) {
      // Stopped before its first byte is stored: ngtcp2 drops what arrives
      // on it from now on, and asks the peer to reset it.
      return ngtcp2_conn_shutdown_stream(conn, 0, id, 0) == 0 ? 0 : NGTCP2_ERR_CALLBACK_FAILURE;
    }
    if (connection.is_peer_stream(id) && !connection.is_retired_peer_stream(id)) {
      connection.peer_stream(id);
    }
    return 0;
  }

  static int receive_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t,
                                 const std::uint8_t* data, std::size_t length, void* user_data,
                                 void*) {
    Connection& connection = self(user_data);
    Connection::Stream* stream = connection.find_stream(id);
    if (stream == nullptr && connection.is_peer_stream(id) &&
        !connection.is_retired_peer_stream(id) && !connection.refuses_peer_stream(id)) {
      stream = &connection.peer_stream(id);
    }
    if (stream == nullptr || stream->released) {
      // Nobody will read these bytes; credit them so the peer is not stalled.
      connection.return_credit(id, length);
    } else {
      stream->received.append({data, length});
    }
    if (stream != nullptr && (flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0) {
      stream->fin_received = true;
    }
    return 0;
  }

  static int acked_stream_data(ngtcp2_conn*, std::int64_t id, std::uint64_t offset,
                               std::uint64_t length, void* user_data, void*) {
    if (Connection::Stream* stream = self(user_data).find_stream(id)) {
      stream->sending.acknowledge(offset + length);
    }
    return 0;
  }

  static int stream_close(ngtcp2_conn*, std::uint32_t, std::int64_t id, std::uint64_t,
                          void* user_data, void*) {
    Connection& connection = self(user_data);
    if (Connection::Stream* stream = connection.find_stream(id)) {
      stream->closed = true;
      stream->sending.abandon();  // ngtcp2 references none of it any more
      connection.retire_if_done(id);
    } else if (connection.refuses_peer_stream(id) && connection.is_open()) {
      // The slot goes back, so the peer may still have its streams at once.
      ngtcp2_conn_extend_max_streams_bidi(connection.conn_.get(), 1);
      connection.schedule_flush();
    }
    return 0;
  }

  static int stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code,
                          void* user_data, void*) {
    Connection& connection = self(user_data);
    Connection::Stream* stream = connection.find_stream(id);
    if (stream == nullptr && connection.is_peer_stream(id) &&
        !connection.is_retired_peer_stream(id) && !connection.refuses_peer_stream(id)) {
      stream = &connection.peer_stream(id);
    }
    if (stream != nullptr) {
      stream->reset_code = code;
      connection.retire_if_done(id);
    }
    return 0;
  }

  static ngtcp2_callbacks make(bool server) {
    ngtcp2_callbacks callbacks{};
    if (server) {
      callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    } else {
      callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
      callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
    }
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    callbacks.rand = random;
    callbacks.get_new_connection_id = new_connection_id;
    callbacks.remove_connection_id = remove_connection_id;
    callbacks.handshake_completed = handshake_completed;
    callbacks.stream_open = stream_open;
    callbacks.recv_stream_data = receive_stream_data;
    callbacks.acked_stream_data_offset = acked_stream_data;
    callbacks.stream_close = stream_close;
    callbacks.stream_reset = stream_reset;
    return callbacks;
  }
};

const ngtcp2_callbacks& Connection::callbacks(bool server) {
  static const ngtcp2_callbacks client_callbacks = Callbacks::make(false);
  static const ngtcp2_callbacks server_callbacks = Callbacks::make(true);
  return server ? server_callbacks : client_callbacks;
}

}  // namespace scanner::quic
