#pragma once
// The timer that wakes a connection when ngtcp2's expiry falls due.
//
// ngtcp2 moves its expiry after nearly every packet, and every re-arming of
// an Asio timer costs system calls: re-arming a pending wait cancels it,
// which wakes another thread just to drop the cancelled wait. So a wait that
// falls due no later than the new expiry is kept (when it fires early, the
// connection only arms again for the expiry then current), and an earlier
// expiry takes a second wait rather than cancelling the first: the idle
// timeout's wait stays put while short ones come and go.
//
// A short wait that the expiry has moved past while the other wait still
// comes in time (a probe timeout whose packet the peer has just
// acknowledged) would wake the thread for nothing, and cancelling it alone
// does not help: Asio leaves its kernel timer set for a cancelled wait. So
// both go, and one wait is armed afresh for the expiry, which sets the
// kernel timer to it: a system call now instead of a wake-up later.

#include <ngtcp2/ngtcp2.h>

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <utility>

#include "transport/quic/clock.hpp"

namespace scanner::quic {

class ExpiryTimer {
 public:
  explicit ExpiryTimer(boost::asio::any_io_executor executor)
      : waits_{Wait{boost::asio::steady_timer(executor)},
               Wait{boost::asio::steady_timer(executor)}} {}

  // Waits for `expiry` (ngtcp2's clock) unless a wait that falls due no
  // later is outstanding; then calls `on_due()`. A wait cancelled or
  // superseded calls nothing; so does one dropped because the other wait
  // also falls due no later than `expiry`.
  template <class OnDue>
  void arm(ngtcp2_tstamp expiry, OnDue on_due) {
    const bool first_is_earlier = waits_[0].due <= waits_[1].due;
    Wait& earlier = waits_[first_is_earlier ? 0 : 1];
    Wait& later = waits_[first_is_earlier ? 1 : 0];
    if (expiry < earlier.due) {
      // The later wait takes it: a free one (due at MAX), or else the one
      // this cancels.
      start(later, expiry, std::move(on_due));
    } else if (expiry >= later.due && earlier.due < later.due) {
      drop(earlier);
      if (expiry != UINT64_MAX) {  // MAX: nothing to wait for
        start(later, expiry, std::move(on_due));
      }
    }
  }

  void cancel() {
    for (Wait& wait : waits_) {
      drop(wait);
    }
  }

 private:
  struct Wait {
    boost::asio::steady_timer timer;
    ngtcp2_tstamp due = UINT64_MAX;  // of the wait outstanding; MAX: none
    std::uint64_t generation = 0;
  };

  template <class OnDue>
  static void start(Wait& wait, ngtcp2_tstamp expiry, OnDue on_due) {
    wait.due = expiry;
    const std::uint64_t generation = ++wait.generation;
    wait.timer.expires_at(to_time_point(expiry));
    wait.timer.async_wait(
        [&wait, generation, on_due = std::move(on_due)](boost::system::error_code ec) mutable {
          // A completion queued before the wait was re-armed is stale.
          if (ec || generation != wait.generation) {
            return;
          }
          wait.due = UINT64_MAX;
          on_due();
        });
  }

  static void drop(Wait& wait) {
    ++wait.generation;
    if (wait.due != UINT64_MAX) {
      wait.due = UINT64_MAX;
      wait.timer.cancel();
    }
  }

  std::array<Wait, 2> waits_;
};

}  // namespace scanner::quic
