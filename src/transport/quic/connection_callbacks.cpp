// What ngtcp2 tells a connection while it reads packets and handles timers.
// Callbacks only record facts; sending happens after ngtcp2 returns.
#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <exception>
#include <utility>

#include "transport/quic/connection.hpp"

namespace scanner::quic {
namespace {

// ngtcp2 is C, and an exception must never unwind through its frames: a
// callback that throws (buffering stream data when memory runs out, say)
// fails the call into ngtcp2 instead, and the connection ends with it.
template <class Body>
int failing_on_exception(std::exception_ptr& caught, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    caught = std::current_exception();
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
}

}  // namespace

ngtcp2_callbacks Connection::library_callbacks() {
  static constexpr auto self = [](void* user_data) -> Connection& {
    return *static_cast<Connection*>(user_data);
  };
  ngtcp2_callbacks callbacks{};
  callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
  callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
  callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
  callbacks.update_key = ngtcp2_crypto_update_key_cb;
  callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;

  // ngtcp2 gives this callback no way to fail: the connection notes the
  // failure and ends before it sends anything made with these bytes.
  callbacks.rand = [](std::uint8_t* dest, std::size_t length, const ngtcp2_rand_ctx* context) {
    if (gnutls_rnd(GNUTLS_RND_NONCE, dest, length) != 0 && context->native_handle != nullptr) {
      static_cast<Connection*>(context->native_handle)->random_failed_ = true;
    }
  };
  callbacks.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token,
                                       std::size_t length, void* user_data) {
    Connection& connection = self(user_data);
    return failing_on_exception(connection.callback_exception_, [&] {
      return connection.on_new_connection_id(*cid, token, length);
    });
  };
  callbacks.remove_connection_id = [](ngtcp2_conn*, const ngtcp2_cid* cid, void* user_data) {
    Connection& connection = self(user_data);
    return failing_on_exception(connection.callback_exception_, [&] {
      connection.role_->retire_connection_id(connection, {cid->data, cid->datalen});
      return 0;
    });
  };
  callbacks.handshake_completed = [](ngtcp2_conn*, void* user_data) {
    Connection& connection = self(user_data);
    return failing_on_exception(connection.callback_exception_,
                                [&] { return connection.on_handshake_completed(); });
  };
  callbacks.stream_open = [](ngtcp2_conn*, std::int64_t id, void* user_data) {
    Connection& connection = self(user_data);
    return failing_on_exception(connection.callback_exception_,
                                [&] { return connection.on_stream_open(id); });
  };
  callbacks.recv_stream_data = [](ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t,
                                  const std::uint8_t* data, std::size_t length, void* user_data,
                                  void*) {
    Connection& connection = self(user_data);
    return failing_on_exception(connection.callback_exception_, [&] {
      connection.after_stream_change(connection.streams_.on_data(
          id, {data, length}, (flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0));
      return 0;
    });
  };
  callbacks.acked_stream_data_offset = [](ngtcp2_conn*, std::int64_t id, std::uint64_t offset,
                                          std::uint64_t length, void* user_data, void*) {
    Connection& connection = self(user_data);
    return failing_on_exception(connection.callback_exception_, [&] {
      if (Stream* stream = connection.streams_.find(id)) {
        stream->sending.acknowledge(offset + length);
      }
      return 0;
    });
  };
  callbacks.stream_close = [](ngtcp2_conn*, std::uint32_t, std::int64_t id, std::uint64_t,
                              void* user_data, void*) {
    Connection& connection = self(user_data);
    return failing_on_exception(connection.callback_exception_, [&] {
      connection.after_stream_change(connection.streams_.on_closed(id));
      return 0;
    });
  };
  callbacks.stream_reset = [](ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code,
                              void* user_data, void*) {
    Connection& connection = self(user_data);
    return failing_on_exception(connection.callback_exception_, [&] {
      connection.after_stream_change(connection.streams_.on_reset(id, code));
      return 0;
    });
  };
  return callbacks;
}

int Connection::on_new_connection_id(ngtcp2_cid& cid, std::uint8_t* token, std::size_t length) {
  if (gnutls_rnd(GNUTLS_RND_RANDOM, cid.data, length) != 0) {
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  cid.datalen = length;
  if (auto issued = role_->issue_connection_id(*this, cid, token); !issued) {
    callback_error_ = issued.error();
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  return 0;
}

int Connection::on_handshake_completed() {
  if (auto accepted = role_->handshake_completed(*this); !accepted) {
    callback_error_ = accepted.error();
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  if (phase_ == Phase::Handshaking) {
    phase_ = Phase::Established;
  }
  return 0;
}

int Connection::on_stream_open(StreamId id) {
  if (streams_.refuses_peer_stream(id)) {
    // Stopped before its first byte is stored: ngtcp2 drops what arrives
    // on it from now on, and asks the peer to reset it.
    return ngtcp2_conn_shutdown_stream(conn_.get(), 0, id, 0) == 0 ? 0
                                                                   : NGTCP2_ERR_CALLBACK_FAILURE;
  }
  streams_.find_or_add(id);
  return 0;
}

void Connection::after_stream_change(bool credited) {
  if (credited) {
    schedule_write();  // the peer must hear of its new credit
  }
}

}  // namespace scanner::quic
