// How a connection ends: a library error, a close of ours or the peer's, a
// failed random source, or the endpoint going away; and the closing period
// after which it is gone.
#include <gnutls/gnutls.h>

#include <array>
#include <boost/asio/post.hpp>

#include "common/exception_text.hpp"
#include "transport/quic/clock.hpp"
#include "transport/quic/connection.hpp"

namespace scanner::quic {
namespace {

namespace asio = boost::asio;

// Long enough for any close packet ngtcp2 builds.
constexpr std::size_t MAX_CLOSE_PACKET = 1452;

// An alert number GnuTLS has no name for gives a null pointer, which must not reach std::string;
// the text then ends at the number.
std::string describe_alert(std::uint8_t alert) {
  const char* name = gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alert));
  return "TLS handshake failed: alert " + std::to_string(alert) +
         (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

void Connection::handle_library_error(int code) {
  switch (code) {
    case NGTCP2_ERR_DRAINING:
      // The peer closed; answer nothing and wait out its packets in flight.
      peer_close_ = ConnectionClose::from(*ngtcp2_conn_get_ccerr(conn_.get()));
      end("connection closed by peer: " + peer_close_->describe(), Phase::Draining);
      return;
    case NGTCP2_ERR_CLOSING:
      return;
    case NGTCP2_ERR_IDLE_CLOSE:
      end("connection timed out: the peer was silent for the idle timeout", Phase::Gone);
      return;
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      end("handshake timed out", Phase::Gone);
      return;
    case NGTCP2_ERR_DROP_CONN:
      end("connection dropped", Phase::Gone);
      return;
    case NGTCP2_ERR_CRYPTO: {
      const std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_.get());
      ngtcp2_ccerr error;
      ngtcp2_ccerr_default(&error);
      ngtcp2_ccerr_set_tls_alert(&error, alert, nullptr, 0);
      send_connection_close(error);
      end(describe_alert(alert), Phase::Closing);
      return;
    }
    default: {
      ngtcp2_ccerr error;
      ngtcp2_ccerr_default(&error);
      ngtcp2_ccerr_set_liberr(&error, code, nullptr, 0);
      send_connection_close(error);
      std::string reason = callback_exception_
                               ? "QUIC: " + exception_text(callback_exception_)
                               : callback_error_.value_or("QUIC: " + describe_library_error(code));
      end(std::move(reason), Phase::Closing);
      return;
    }
  }
}

void Connection::send_connection_close(const ngtcp2_ccerr& error) {
  std::array<std::uint8_t, MAX_CLOSE_PACKET> packet;
  ngtcp2_path_storage storage;
  ngtcp2_path_storage_zero(&storage);
  ngtcp2_pkt_info info{};
  const ngtcp2_ssize written = ngtcp2_conn_write_connection_close(
      conn_.get(), &storage.path, &info, packet.data(), packet.size(), &error, timestamp_now());
  // A packet made after the random source failed must not leave. close_packet_ is then not filled,
  // and send_pending() skips an empty one.
  if (written > 0 && !random_failed_) {
    close_packet_.assign(packet.data(), packet.data() + written);
    send_packet(close_packet_);
  }
}

void Connection::close(std::uint64_t application_code, std::string_view reason) {
  if (abandoned_ || !conn_ || error_) {
    return;
  }
  ngtcp2_ccerr error;
  ngtcp2_ccerr_default(&error);
  ngtcp2_ccerr_set_application_error(&error, application_code,
                                     reinterpret_cast<const std::uint8_t*>(reason.data()),
                                     reason.size());
  send_connection_close(error);
  end("connection closed locally: " + std::string(reason), Phase::Closing);
}

bool Connection::random_source_failed() {
  if (!random_failed_) {
    return false;
  }
  end(std::string(RANDOM_FAILURE), Phase::Gone);
  return true;
}

// The first reason wins: a later call changes neither error_ nor phase_.
void Connection::end(std::string reason, Phase phase) {
  if (error_) {
    return;
  }
  error_ = std::move(reason);
  phase_ = phase;
  streams_.stop_crediting();
  expiry_timer_.cancel();
  notify();
  if (phase == Phase::Gone) {
    // Posted, so the role hears of it after the calls now on the stack have returned; the captured
    // pointer keeps the connection alive until then.
    asio::post(executor_, [self = shared_from_this()] { self->role_->finished(*self); });
    return;
  }
  start_closing_period();
}

// Serves Closing and Draining alike. With a probe timeout of 100 ms the connection lingers for 300
// ms; the handler holds a reference meanwhile, then tells the role.
void Connection::start_closing_period() {
  // Three probe timeouts, as RFC 9000 §10.2 asks, so late packets still find us.
  closing_timer_.expires_after(std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(conn_.get())));
  closing_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->abandoned_) {
      return;
    }
    self->phase_ = Phase::Gone;
    self->role_->finished(*self);
  });
}

// Cancelling cannot recall a handler that is already queued, so the handlers test abandoned_
// themselves. An earlier reason in error_ is kept, and the role's finished() is not called from
// here.
void Connection::abandon() {
  abandoned_ = true;
  if (!error_) {
    error_ = "connection abandoned";
  }
  phase_ = Phase::Gone;
  streams_.stop_crediting();
  expiry_timer_.cancel();
  closing_timer_.cancel();
  notify();
}

}  // namespace scanner::quic
