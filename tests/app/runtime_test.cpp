/*
 * Starts a runtime with two workers, reads the signal mask of each, and checks that the exit
 * signals are blocked there but not on the thread that started it.
 */
#include "app/runtime.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <latch>

namespace scanner {
namespace {

sigset_t current_mask() {
  sigset_t mask;
  // With a null set the call only reads the mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

TEST(Runtime, OnlyTheMainThreadTakesTheExitSignals) {
  auto runtime = Runtime::start(2);
  ASSERT_TRUE(runtime);

  // Ask both workers: one task each, held until both have run.
  std::promise<sigset_t> first, second;
  std::latch both(2);
  for (auto* promise : {&first, &second}) {
    boost::asio::post(runtime->executor(), [promise, &both] {
      promise->set_value(current_mask());
      both.arrive_and_wait();
    });
  }
  for (auto* promise : {&first, &second}) {
    auto mask = promise->get_future();
    ASSERT_EQ(mask.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const sigset_t worker = mask.get();
    for (const int signal : WORKER_BLOCKED_SIGNALS) {
      EXPECT_TRUE(sigismember(&worker, signal)) << "signal " << signal;
    }
  }
  // A new thread inherits its creator's mask, so a block set for the workers must not stay on the
  // caller.
  const sigset_t main_thread = current_mask();
  for (const int signal : WORKER_BLOCKED_SIGNALS) {
    EXPECT_FALSE(sigismember(&main_thread, signal)) << "signal " << signal;
  }
  runtime->shutdown();
}

}  // namespace
}  // namespace scanner
