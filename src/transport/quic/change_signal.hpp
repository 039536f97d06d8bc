#pragma once
// Wakes the coroutines that wait for a connection to change (data arrived,
// credit came back, the connection ended). Each waiter resumes on its own
// executor, the connection's strand, by a post that queues it behind the
// running handler on the same thread instead of waking another thread, as a
// cancelled timer's completion would.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <utility>
#include <vector>

namespace scanner::quic {

class ChangeSignal {
 public:
  // Completes at the next notify().
  boost::asio::awaitable<void> wait() {
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
          waiters_.push_back(std::make_unique<Waiting<decltype(handler)>>(std::move(handler)));
        },
        boost::asio::use_awaitable);
  }

  // Resumes every waiter.
  void notify() {
    for (auto& waiter : std::exchange(waiters_, {})) {
      waiter->resume();
    }
  }

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void resume() = 0;
  };

  template <class Handler>
  struct Waiting final : Waiter {
    explicit Waiting(Handler h) : handler(std::move(h)) {}
    void resume() override {
      auto executor = boost::asio::get_associated_executor(handler);
      boost::asio::post(executor, std::move(handler));
    }
    Handler handler;
  };

  std::vector<std::unique_ptr<Waiter>> waiters_;
};

}  // namespace scanner::quic
