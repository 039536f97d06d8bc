#pragma once
// The simulated market's cadence and its fan-out to the connected clients,
// whatever carries their messages: each client has its own queue, filled at
// every tick and drained by that client's writer.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/market_feed.hpp"

namespace scanner::sim {

struct Outgoing {
  SharedText text;
  bool is_update = false;
  std::optional<std::uint64_t> mark = std::nullopt;  // the sequence number it carries
};

// How much one client may have waiting. Past `updates`, or when an update
// would take the queue past `bytes`, it misses updates and gets a fresh
// snapshot once it has caught up; any other message past `bytes` drops the
// client. An empty queue takes any message, so the bound holds but for the
// one message a client may be sent whatever its size.
struct QueueLimits {
  std::size_t updates = 64;
  std::size_t bytes = std::size_t{64} << 20;
};

// One client's queue, so that a slow client only ever delays itself.
class ClientQueue {
 public:
  explicit ClientQueue(const boost::asio::any_io_executor& executor);

  // The client has gone: its writer stops at its next turn.
  void close();
  bool closed() const { return closed_; }
  // Why the fan-out dropped the client, when it did: its connection's close reason.
  const std::optional<std::string>& drop_reason() const { return drop_reason_; }
  // The bytes of the messages waiting.
  std::size_t queued_bytes() const { return queued_bytes_; }
  // Called once if the client is dropped, so that its connection can end a
  // write that the client does not read.
  void on_drop(std::function<void()> hook) { on_drop_ = std::move(hook); }

 private:
  friend class FeedFanout;

  void push(Outgoing message);
  void drop(std::string reason);

  std::deque<Outgoing> queue_;
  std::size_t queued_updates_ = 0;
  std::size_t queued_bytes_ = 0;
  bool needs_snapshot_ = false;  // updates were dropped: resend the whole market
  bool closed_ = false;
  std::optional<std::string> drop_reason_;
  std::function<void()> on_drop_;
  boost::asio::steady_timer wake_;  // cancelled to wake the writer
};

class FeedFanout;

// Where the fan-out's market comes from: the simulated one, or a recording.
class FeedSource {
 public:
  virtual ~FeedSource() = default;
  // Whether the feed is up: while it is down, new clients are turned away.
  virtual bool up() const = 0;
  // The whole market as one snapshot text.
  virtual SharedText snapshot() = 0;
  // The current after-hours list; nothing before the first one.
  virtual SharedText after_hours() = 0;
  // Moves the market and hands its messages to `fanout`, on the executor it
  // is spawned on, until that executor stops.
  virtual boost::asio::awaitable<void> run(FeedFanout& fanout) = 0;
};

// Not thread-safe: the market, the queues and their writers share one
// executor (or strand).
class FeedFanout {
 public:
  using Clock = std::chrono::steady_clock;

  FeedFanout(std::unique_ptr<FeedSource> source, QueueLimits limits);

  // Runs the source until the executor it is spawned on stops.
  boost::asio::awaitable<void> run();

  // Whether a new client is served now.
  bool open() const { return source_->up(); }

  // A new client's queue, holding the snapshot and the after-hours list.
  std::shared_ptr<ClientQueue> subscribe(const boost::asio::any_io_executor& executor);

  // Queues `message` for every client.
  void broadcast(const Outgoing& message);
  // Ends every client's connection, as a feed that went down does.
  void close_all();

  // The client's next message; nothing when woken without one (news, `close`
  // or `wake_by`), so that the writer can check its connection and ask again.
  boost::asio::awaitable<std::optional<Outgoing>> next(
      ClientQueue& client, Clock::time_point wake_by = Clock::time_point::max());

 private:
  std::unique_ptr<FeedSource> source_;
  QueueLimits limits_;
  std::vector<std::weak_ptr<ClientQueue>> clients_;
};

}  // namespace scanner::sim
