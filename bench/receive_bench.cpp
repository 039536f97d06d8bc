// The kernel's share of a feed message: the bytes of a 500-row update
// received over a loopback TCP connection as an event loop receives them
// (read what has arrived, wait for readiness in epoll when nothing has),
// into a 64 kB buffer. A second thread sends them in pieces of 4 kB plus a
// frame header's 4 bytes, as the simulator's WebSocket frames arrive; only
// the receiving thread's CPU time is counted. With the decoding and storing
// benches this is the floor of what the client's feed thread must spend on
// a message; the "after_sleep" form sleeps 50 ms before each message, as the
// feed thread does between updates.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <semaphore>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "feed_texts.hpp"

namespace {

constexpr std::size_t FRAME_PAYLOAD = 4096;
constexpr std::size_t FRAME_HEADER = 4;
constexpr std::size_t RECEIVE_BUFFER = 64 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// Both ends of one loopback connection; false in `ok` when the machine
// would not make it.
struct Connection {
  Fd sender;
  Fd receiver;
  bool ok = false;
};

Connection connect_loopback() {
  Connection connection;
  const Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (listener.get() < 0 || ::bind(listener.get(), generic, sizeof address) != 0 ||
      ::listen(listener.get(), 1) != 0 || ::getsockname(listener.get(), generic, &length) != 0)
    return connection;
  connection.sender = Fd(::socket(AF_INET, SOCK_STREAM, 0));
  if (connection.sender.get() < 0 ||
      ::connect(connection.sender.get(), generic, sizeof address) != 0)
    return connection;
  connection.receiver = Fd(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK));
  const int on = 1;
  ::setsockopt(connection.sender.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  connection.ok = connection.receiver.get() >= 0;
  return connection;
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size != 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno != EINTR)
      return false;
    if (sent > 0) {
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
  }
  return true;
}

// The update's bytes cut as the simulator's frames arrive: a header, then up
// to 4 kB of payload.
std::vector<std::string> framed(const std::string& text) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += FRAME_PAYLOAD)
    pieces.push_back(std::string(FRAME_HEADER, '\x01') + text.substr(at, FRAME_PAYLOAD));
  return pieces;
}

// With `pause`, the receiving thread sleeps that long before each message,
// outside the clock, as the client's feed thread waits between updates.
void receive_update(benchmark::State& state, std::chrono::milliseconds pause) {
  Connection connection = connect_loopback();
  const Fd poller(::epoll_create1(0));
  epoll_event interest{};
  interest.events = EPOLLIN;
  if (!connection.ok || poller.get() < 0 ||
      ::epoll_ctl(poller.get(), EPOLL_CTL_ADD, connection.receiver.get(), &interest) != 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const std::vector<std::string> pieces = framed(scanner::bench::feed_texts().update);
  std::size_t message_bytes = 0;
  for (const auto& piece : pieces)
    message_bytes += piece.size();

  std::binary_semaphore go(0);
  std::atomic<bool> stop = false;
  std::thread sender([&] {
    for (;;) {
      go.acquire();
      if (stop)
        return;
      for (const auto& piece : pieces)
        if (!send_all(connection.sender.get(), piece.data(), piece.size()))
          return;
    }
  });

  std::vector<char> buffer(RECEIVE_BUFFER);
  bool failed = false;
  for (auto _ : state) {
    if (pause.count() != 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(pause);
      state.ResumeTiming();
    }
    go.release();
    std::size_t received = 0;
    while (received < message_bytes && !failed) {
      const ssize_t got = ::recv(connection.receiver.get(), buffer.data(), buffer.size(), 0);
      if (got > 0) {
        received += static_cast<std::size_t>(got);
      } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        epoll_event ready{};
        ::epoll_wait(poller.get(), &ready, 1, -1);
      } else {
        failed = true;
      }
    }
    if (failed) {
      state.SkipWithError("the connection failed");
      break;
    }
  }
  stop = true;
  go.release();
  sender.join();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message_bytes));
}

BENCHMARK_CAPTURE(receive_update, warm, std::chrono::milliseconds(0))
    ->Name("receive/update_500_rows/loopback_tcp");
BENCHMARK_CAPTURE(receive_update, after_sleep, std::chrono::milliseconds(50))
    ->Name("receive/update_500_rows_after_sleep/loopback_tcp")
    ->Iterations(80);

}  // namespace
