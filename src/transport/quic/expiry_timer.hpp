#pragma once
// The one timer that wakes a connection when ngtcp2's expiry falls due.
//
// ngtcp2 moves its expiry after nearly every packet, and each re-arming of an
// Asio timer is a system call, too dear to make per packet. So a wait that
// falls due no later than the new expiry is kept; when it fires early, the
// connection only arms again for the expiry then current.

#include <ngtcp2/ngtcp2.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>

#include "transport/quic/clock.hpp"

namespace scanner::quic {

class ExpiryTimer {
 public:
  explicit ExpiryTimer(boost::asio::any_io_executor executor) : timer_(executor) {}

  // Waits for `expiry` (ngtcp2's clock) unless a wait that falls due no
  // later is outstanding; then calls `on_due()`. A wait cancelled or
  // superseded calls nothing.
  template <class OnDue>
  void arm(ngtcp2_tstamp expiry, OnDue on_due) {
    if (expiry >= armed_) {
      return;
    }
    armed_ = expiry;
    const std::uint64_t generation = ++generation_;
    timer_.expires_at(to_time_point(expiry));
    timer_.async_wait(
        [this, generation, on_due = std::move(on_due)](boost::system::error_code ec) mutable {
          // A completion queued before the timer was re-armed is stale.
          if (ec || generation != generation_) {
            return;
          }
          armed_ = UINT64_MAX;
          on_due();
        });
  }

  void cancel() {
    ++generation_;
    armed_ = UINT64_MAX;
    timer_.cancel();
  }

 private:
  boost::asio::steady_timer timer_;
  std::uint64_t generation_ = 0;
  ngtcp2_tstamp armed_ = UINT64_MAX;  // of the wait outstanding; MAX: none
};

}  // namespace scanner::quic
