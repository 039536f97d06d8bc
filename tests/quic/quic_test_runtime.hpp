#pragma once
// The client side's runtime in the QUIC tests: an io_context on two threads,
// like the program's, so both ends really run concurrently.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

namespace scanner::testing {

class ClientRuntime {
 public:
  ClientRuntime() {
    for (auto& thread : threads_) {
      thread = std::thread([this] { io_.run(); });
    }
  }
  ~ClientRuntime() {
    work_.reset();
    io_.stop();
    for (auto& thread : threads_) {
      thread.join();
    }
  }
  ClientRuntime(const ClientRuntime&) = delete;
  ClientRuntime& operator=(const ClientRuntime&) = delete;

  boost::asio::io_context& io() { return io_; }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
      io_.get_executor()};
  std::thread threads_[2];
};

}  // namespace scanner::testing
