#pragma once
// Runs one feed transport task the way the program does (detached, on a
// multi-threaded io_context) and lets tests watch the shared state.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "feed/market_state.hpp"

namespace scanner {

class FeedRunner {
 public:
  FeedRunner();
  // Stops the io_context, wherever the task waits, and joins its threads.
  ~FeedRunner();

  FeedRunner(const FeedRunner&) = delete;
  FeedRunner& operator=(const FeedRunner&) = delete;

  void start(boost::asio::awaitable<void> task);

  bool connected() const;
  // The `last` of a stored row, or a negative number when there is none.
  double last_of(const std::string& symbol) const;

  SharedMarketState state;

 private:
  boost::asio::io_context io_;
  std::vector<std::thread> threads_;
};

// Polls `condition` until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Feed texts small enough for a ping or a close reason: rows carry only the
// required fields.
std::string feed_row(const std::string& symbol, double last);
std::string feed_message(const std::string& type, const std::vector<std::string>& rows);

}  // namespace scanner
