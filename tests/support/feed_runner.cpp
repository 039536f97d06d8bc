/*
 * Runs a feed task on two threads sharing one io_context while the test's thread looks at the
 * market state, which both sides reach only through its lock. The text builders at the end make
 * the JSON messages that such a task receives.
 */
#include "support/feed_runner.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace scanner {

FeedRunner::FeedRunner() : state(make_shared_market_state(100)), io_(2) {}

FeedRunner::~FeedRunner() {
  // Must come before the joins: a task waiting on a timer or socket keeps run() from returning.
  io_.stop();
  for (auto& thread : threads_)
    thread.join();
}

void FeedRunner::start(boost::asio::awaitable<void> task) {
  // Spawned before the threads start, because run() returns at once when the io_context has no
  // work.
  boost::asio::co_spawn(io_, std::move(task), boost::asio::detached);
  for (int i = 0; i < 2; ++i)
    threads_.emplace_back([this] { io_.run(); });
}

bool FeedRunner::connected() const {
  return state->lock()->connected;
}

double FeedRunner::last_of(const std::string& symbol) const {
  auto market = state->lock();
  const auto row = market->rows.find(symbol);
  return row == market->rows.end() ? -1.0 : row->last;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // Checked after the condition, so even a zero timeout tests it once.
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string feed_row(const std::string& symbol, double last) {
  return "{\"sym\":\"" + symbol + "\",\"last\":" + std::to_string(last) +
         ",\"vol\":1,\"hod\":1,\"hodc\":0,\"dvol\":1,\"tc\":0,\"vpm\":0}";
}

std::string feed_message(const std::string& type, const std::vector<std::string>& rows) {
  std::string text = "{\"type\":\"" + type + "\",\"symbols\":[";
  for (std::size_t i = 0; i < rows.size(); ++i)
    text += (i ? "," : "") + rows[i];
  return text + "]}";
}

}  // namespace scanner
