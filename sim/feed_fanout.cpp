/*
 * Passes a market's messages to many clients by way of one queue for each. The source, driven by
 * run(), feeds broadcast(), and each client's writer takes messages out with next(). They share
 * one executor, so nothing is locked and the queues can change under a coroutine only where it
 * suspends. A client that falls behind misses updates and later gets a fresh snapshot, or is
 * dropped.
 */
#include "sim/feed_fanout.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

namespace scanner::sim {

namespace asio = boost::asio;
using Clock = FeedFanout::Clock;

namespace {
// Errors come back as values, so cancelling the timer ends a wait without an exception.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
}  // namespace

ClientQueue::ClientQueue(const asio::any_io_executor& executor)
    : wake_(executor, Clock::time_point::max()) {}

void ClientQueue::close() {
  closed_ = true;
  queue_.clear();
  queued_updates_ = 0;
  queued_bytes_ = 0;
  wake_.cancel();
}

void ClientQueue::push(Outgoing message) {
  queued_updates_ += message.is_update ? 1 : 0;
  queued_bytes_ += message.text->size();
  queue_.push_back(std::move(message));
  wake_.cancel();
}

void ClientQueue::drop(std::string reason) {
  // The reason is set before the hook runs, so that the hook can read it; the exchange makes the
  // hook run once at most.
  drop_reason_ = std::move(reason);
  close();
  if (auto hook = std::exchange(on_drop_, nullptr))
    hook();
}

FeedFanout::FeedFanout(std::unique_ptr<FeedSource> source, QueueLimits limits)
    : source_(std::move(source)), limits_(limits) {}

std::shared_ptr<ClientQueue> FeedFanout::subscribe(const asio::any_io_executor& executor) {
  auto client = std::make_shared<ClientQueue>(executor);
  // Nothing suspends between taking the snapshot and joining the list, so no broadcast can fall
  // between them.
  client->push({source_->snapshot()});
  if (auto after_hours = source_->after_hours())
    client->push({std::move(after_hours)});
  clients_.push_back(client);
  return client;
}

asio::awaitable<std::optional<Outgoing>> FeedFanout::next(ClientQueue& client,
                                                          Clock::time_point wake_by) {
  if (client.closed_)
    co_return std::nullopt;
  if (client.queue_.empty()) {
    // Looked at only when the queue is empty, so that older updates go out before the newer
    // snapshot.
    if (client.needs_snapshot_) {
      client.needs_snapshot_ = false;
      co_return Outgoing{source_->snapshot()};
    }
    client.wake_.expires_at(wake_by);
    co_await client.wake_.async_wait(as_result);
    co_return std::nullopt;
  }
  auto message = std::move(client.queue_.front());
  client.queue_.pop_front();
  client.queued_updates_ -= message.is_update ? 1 : 0;
  client.queued_bytes_ -= message.text->size();
  co_return message;
}

void FeedFanout::broadcast(const Outgoing& message) {
  // lock() below is used without a null test, so expired clients must go first.
  std::erase_if(clients_, [](const auto& client) { return client.expired(); });
  for (const auto& weak : clients_) {
    const auto client = weak.lock();
    if (client->closed())
      continue;
    // With a limit of 100 bytes and 80 waiting, a message of 30 is over; an empty queue would take
    // it.
    const bool over_bytes =
        !client->queue_.empty() && client->queued_bytes_ + message.text->size() > limits_.bytes;
    if (message.is_update && (over_bytes || client->queued_updates_ >= limits_.updates)) {
      client->needs_snapshot_ = true;  // behind: skip this one, catch up later
      continue;
    }
    if (over_bytes) {
      client->drop("too slow: over " + std::to_string(limits_.bytes) + " bytes waiting");
      continue;
    }
    client->push(message);
  }
}

void FeedFanout::close_all() {
  for (const auto& weak : clients_) {
    if (const auto client = weak.lock())
      client->close();
  }
  clients_.clear();
}

asio::awaitable<void> FeedFanout::run() {
  co_await source_->run(*this);
}

}  // namespace scanner::sim
