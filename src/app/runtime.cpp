#include "app/runtime.hpp"

#include <algorithm>
#include <system_error>

namespace scanner {

Runtime::Runtime()
    : context_(std::make_unique<boost::asio::io_context>()),
      work_(std::make_unique<WorkGuard>(context_->get_executor())) {}

Expected<Runtime, std::string> Runtime::start() {
  return start(std::max(1u, std::thread::hardware_concurrency()));
}

Expected<Runtime, std::string> Runtime::start(unsigned worker_count) {
  Runtime runtime;
  runtime.workers_.reserve(worker_count);
  try {
    for (unsigned i = 0; i < worker_count; ++i) {
      runtime.workers_.emplace_back([context = runtime.context_.get()] { context->run(); });
    }
  } catch (const std::system_error& error) {
    // The workers already started are stopped and joined by the destructor.
    return Unexpected{std::string(error.what())};
  }
  return runtime;
}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::shutdown() {
  if (!context_) {
    return;  // moved from, or already shut down
  }
  work_.reset();
  context_->stop();
  for (std::thread& worker : workers_) {
    worker.join();
  }
  workers_.clear();
  // Destroying the context destroys the suspended tasks with their sockets.
  context_.reset();
}

}  // namespace scanner
