#include "transport/quic/expiry_timer.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "transport/quic/clock.hpp"

namespace scanner::quic {
namespace {

using namespace std::chrono_literals;

// Arms one timer with expiries relative to now, each named, and runs
// until `expected` waits have fired and at least 200 ms have passed (long
// enough for any short wait of 20 or 60 ms, never for the long ones of a
// minute); returns the names of the waits that fired, in order.
std::vector<std::string> fired_after(
    const std::vector<std::pair<std::string, std::chrono::milliseconds>>& arms,
    std::size_t expected) {
  boost::asio::io_context io;
  ExpiryTimer timer(io.get_executor());
  std::vector<std::string> fired;
  const ngtcp2_tstamp start = timestamp_now();
  for (const auto& [name, after] : arms) {
    timer.arm(start + to_duration(after), [&fired, name = name] { fired.push_back(name); });
  }
  // A slow machine may delay the short waits, never make a long one due.
  const auto begun = std::chrono::steady_clock::now();
  while (!io.stopped() &&  // stopped: no wait left to fire
         (std::chrono::steady_clock::now() - begun < 200ms ||
          (fired.size() < expected && std::chrono::steady_clock::now() - begun < 10s))) {
    io.run_for(20ms);
  }
  timer.cancel();
  io.run();
  return fired;
}

TEST(ExpiryTimer, KeepsTheWaitsThatCanStillMatterAndDropsTheOneTheExpiryMovedPast) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> arms;
    std::vector<std::string> fired;
  };
  const std::vector<Case> cases = {
      {"an earlier expiry takes a second wait; both fire, earliest first",
       {{"idle", 60ms}, {"probe", 20ms}},
       {"probe", "idle"}},
      {"a later expiry leaves the only wait in place, to re-arm when it fires",
       {{"probe", 20ms}, {"idle", 60s}},
       {"probe"}},
      // The probe's packet acknowledged: the expiry is the idle timeout again.
      {"a short wait is dropped once the expiry passes it and the other wait covers it",
       {{"idle", 60s}, {"probe", 20ms}, {"idle moved", 61s}},
       {}},
      {"a short wait stays while the expiry falls before the other wait",
       {{"idle", 60s}, {"probe", 20ms}, {"ack", 60ms}},
       {"probe"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fired_after(c.arms, c.fired.size()), c.fired) << c.what;
  }
}

}  // namespace
}  // namespace scanner::quic
