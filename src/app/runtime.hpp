#pragma once
// The asynchronous runtime: an io_context run by worker threads, for the feed
// task and its network machinery, while the main thread runs the screen.

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/expected.hpp"

namespace scanner {

// Signals the workers never take: those that end the program and those of
// job control (stop and continue). Their handling touches the terminal, which
// only the main thread writes, so they must never interrupt a worker.
inline constexpr std::array WORKER_BLOCKED_SIGNALS{SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,
                                                   SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

class Runtime {
 public:
  // One worker, with the signals above blocked from its first instruction:
  // the one feed task needs no more, and a second worker would wake the
  // first through the kernel for nearly every read. `worker_count` workers
  // for callers that want more. Fails with the cause when a thread cannot
  // be started.
  static Expected<Runtime, std::string> start();
  static Expected<Runtime, std::string> start(unsigned worker_count);

  Runtime(Runtime&&) noexcept = default;
  Runtime& operator=(Runtime&&) = delete;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  boost::asio::any_io_executor executor() const { return context_->get_executor(); }

  // Stops the workers wherever the tasks wait, joins them, and destroys the
  // tasks. Nothing is awaited: a task mid-connection is dropped as it is.
  // Joins the runtime's own name-lookup thread too, which may sit in a
  // lookup that does not answer for many seconds: a process that is about to
  // end calls stop() instead.
  void shutdown();

  // Makes the workers stop running tasks, without waiting for anything.
  void stop() noexcept;

 private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  explicit Runtime(unsigned worker_count);

  std::unique_ptr<boost::asio::io_context> context_;
  std::unique_ptr<WorkGuard> work_;  // keeps the workers running while idle
  std::vector<std::thread> workers_;
};

}  // namespace scanner
