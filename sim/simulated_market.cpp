/*
 * Drives a generated market from one timer loop and hands its messages to the fanout. The loop
 * advances the same market that snapshot and after_hours read, so what they return follows the
 * updates already broadcast. After-hours lists and pings have no timers of their own: each wake-up
 * checks whether they are due.
 */
#include "sim/simulated_market.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace scanner::sim {

namespace {

namespace asio = boost::asio;
using Clock = FeedFanout::Clock;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

class SimulatedMarket final : public FeedSource {
 public:
  explicit SimulatedMarket(const FeedPlan& plan) : plan_(plan), market_(plan) {}

  bool up() const override { return true; }
  SharedText snapshot() override { return market_.snapshot(); }
  SharedText after_hours() override { return market_.after_hours(); }

  asio::awaitable<void> run(FeedFanout& fanout) override {
    const bool moving = plan_.updates_per_second > 0;
    // 4 updates per second give a 250 ms tick; with none, the loop still wakes each second for
    // lists and pings.
    const auto tick = moving ? std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(1.0 / plan_.updates_per_second))
                             : Clock::duration(std::chrono::seconds(1));
    asio::steady_timer timer(co_await asio::this_coro::executor);
    auto next_tick = Clock::now();
    auto next_after_hours = next_tick + plan_.after_hours_interval;
    auto next_ping = next_tick + plan_.ping_interval;
    while (true) {
      // Keep the cadence without drift, but do not burst to make up for a stall.
      next_tick = std::max(next_tick + tick, Clock::now() - tick);
      // A past deadline fires at once: with a 100 ms tick, a 1 s stall is followed by about two
      // immediate updates, not ten.
      timer.expires_at(next_tick);
      auto [cancelled] = co_await timer.async_wait(as_result);
      if (cancelled)
        co_return;

      const auto now = Clock::now();
      if (moving) {
        auto update = market_.next_update();
        fanout.broadcast({std::move(update.text), true, update.mark});
      }
      if (now >= next_after_hours) {
        // Counted from now, not from the missed deadline, so a long stall yields one list.
        next_after_hours = now + plan_.after_hours_interval;
        market_.refresh_after_hours();
        fanout.broadcast({market_.after_hours()});
      }
      if (now >= next_ping) {
        next_ping = now + plan_.ping_interval;
        fanout.broadcast({MarketFeed::ping()});
      }
    }
  }

 private:
  FeedPlan plan_;
  MarketFeed market_;
};

}  // namespace

std::unique_ptr<FeedSource> simulated_market(const FeedPlan& plan) {
  return std::make_unique<SimulatedMarket>(plan);
}

}  // namespace scanner::sim
