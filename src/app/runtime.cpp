#include "app/runtime.hpp"

#include <pthread.h>

#include <system_error>

namespace scanner {
namespace {

// Blocks the workers' signals on the calling thread for as long as it lives:
// a thread starts with its creator's mask, so a worker started meanwhile has
// them blocked from birth.
class WorkerSignalMask {
 public:
  WorkerSignalMask() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : WORKER_BLOCKED_SIGNALS) {
      sigaddset(&blocked, signal);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~WorkerSignalMask() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  WorkerSignalMask(const WorkerSignalMask&) = delete;
  WorkerSignalMask& operator=(const WorkerSignalMask&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

Runtime::Runtime(unsigned worker_count)
    : context_(std::make_unique<boost::asio::io_context>(static_cast<int>(worker_count))),
      work_(std::make_unique<WorkGuard>(context_->get_executor())) {}

Expected<Runtime, std::string> Runtime::start() {
  return start(1);
}

Expected<Runtime, std::string> Runtime::start(unsigned worker_count) {
  Runtime runtime(worker_count);
  runtime.workers_.reserve(worker_count);
  const WorkerSignalMask mask;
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

void Runtime::stop() noexcept {
  if (context_) {
    context_->stop();
  }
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
