#include "sim/feed_fanout.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace scanner::sim {

namespace asio = boost::asio;
using Clock = FeedFanout::Clock;

namespace {
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
}  // namespace

ClientQueue::ClientQueue(const asio::any_io_executor& executor)
    : wake_(executor, Clock::time_point::max()) {}

void ClientQueue::close() {
  closed_ = true;
  wake_.cancel();
}

void ClientQueue::push(Outgoing message) {
  queue_.push_back(std::move(message));
  wake_.cancel();
}

FeedFanout::FeedFanout(const FeedPlan& plan, std::size_t max_queued_updates)
    : plan_(plan), max_queued_updates_(max_queued_updates), market_(plan) {}

std::shared_ptr<ClientQueue> FeedFanout::subscribe(const asio::any_io_executor& executor) {
  auto client = std::make_shared<ClientQueue>(executor);
  client->push({market_.snapshot()});
  client->push({market_.after_hours()});
  clients_.push_back(client);
  return client;
}

asio::awaitable<std::optional<Outgoing>> FeedFanout::next(ClientQueue& client,
                                                          Clock::time_point wake_by) {
  if (client.closed_)
    co_return std::nullopt;
  if (client.queue_.empty()) {
    if (client.needs_snapshot_) {
      client.needs_snapshot_ = false;
      co_return Outgoing{market_.snapshot()};
    }
    client.wake_.expires_at(wake_by);
    co_await client.wake_.async_wait(as_result);
    co_return std::nullopt;
  }
  auto message = std::move(client.queue_.front());
  client.queue_.pop_front();
  client.queued_updates_ -= message.is_update ? 1 : 0;
  co_return message;
}

void FeedFanout::broadcast(const Outgoing& message) {
  std::erase_if(clients_, [](const auto& client) { return client.expired(); });
  for (const auto& weak : clients_) {
    const auto client = weak.lock();
    if (message.is_update && client->queued_updates_ >= max_queued_updates_) {
      client->needs_snapshot_ = true;  // behind: skip this one, catch up later
      continue;
    }
    client->queued_updates_ += message.is_update ? 1 : 0;
    client->push(message);
  }
}

asio::awaitable<void> FeedFanout::run() {
  const bool moving = plan_.updates_per_second > 0;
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
    timer.expires_at(next_tick);
    auto [cancelled] = co_await timer.async_wait(as_result);
    if (cancelled)
      co_return;

    const auto now = Clock::now();
    if (moving) {
      auto update = market_.next_update();
      broadcast({std::move(update.text), true, update.mark});
    }
    if (now >= next_after_hours) {
      next_after_hours = now + plan_.after_hours_interval;
      market_.refresh_after_hours();
      broadcast({market_.after_hours()});
    }
    if (now >= next_ping) {
      next_ping = now + plan_.ping_interval;
      broadcast({MarketFeed::ping()});
    }
  }
}

}  // namespace scanner::sim
