#pragma once
// ngtcp2 counts time in nanoseconds on a clock of the caller's choosing; the
// engine uses the steady clock so timers and timestamps agree.

#include <ngtcp2/ngtcp2.h>

#include <chrono>
#include <cstdint>

namespace scanner::quic {

inline ngtcp2_tstamp timestamp_now() noexcept {
  return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

inline std::chrono::steady_clock::time_point to_time_point(ngtcp2_tstamp ts) noexcept {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::nanoseconds(ts)));
}

template <class Rep, class Period>
ngtcp2_duration to_duration(std::chrono::duration<Rep, Period> d) noexcept {
  return static_cast<ngtcp2_duration>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

}  // namespace scanner::quic
