// The WebSocket transport's own share of a feed message: a 500-row update
// sent by a Beast server with its default framing (4 kB frames, as the
// simulator sends them) over loopback TCP, and received by the program's
// feed task up to the hand-over of its text, which here does nothing. The
// server writes on a thread of its own; only the receiving thread's CPU time
// is counted. Its peer "loopback_tcp" takes the same bytes with plain
// system calls: the kernel's part, which no WebSocket client avoids. The "after_sleep" form sleeps
// 50 ms before each message, as the feed thread does between updates.

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstddef>
#include <semaphore>
#include <string>
#include <thread>

#include "feed_texts.hpp"
#include "transport/ws_feed.hpp"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;

constexpr std::chrono::hours NEVER_AGAIN{1};

const std::string& update_text() {
  return scanner::bench::feed_texts().update;
}

// A WebSocket server for one client on a thread of its own: it writes the
// update once for each `send`, with Beast's default framing.
class UpdateServer {
 public:
  UpdateServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~UpdateServer() {
    stop_ = true;
    go_.release();
    if (!accepted_) {  // no client came: one that leaves at once ends the wait
      tcp::socket nobody(io_);
      boost::system::error_code ignored;
      nobody.connect(acceptor_.local_endpoint(), ignored);
    }
    thread_.join();
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
  }
  void send() { go_.release(); }

 private:
  void serve() {
    boost::system::error_code error;
    websocket::stream<tcp::socket> ws(acceptor_.accept(error));
    accepted_ = true;
    if (!error && !stop_)
      ws.accept(error);
    while (!error) {
      go_.acquire();
      if (stop_)
        break;
      ws.write(asio::buffer(update_text()), error);
    }
    // Closed without a closing handshake: the client's attempt ends in an
    // error and it waits for ever to try again.
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::binary_semaphore go_{0};
  std::atomic<bool> stop_ = false;
  std::atomic<bool> accepted_ = false;
  std::thread thread_;
};

void pause_if(benchmark::State& state, std::chrono::milliseconds pause) {
  if (pause.count() == 0)
    return;
  state.PauseTiming();
  std::this_thread::sleep_for(pause);
  state.ResumeTiming();
}

// The program's WebSocket feed task, run on this thread.
void receive_with_feed_task(benchmark::State& state, std::chrono::milliseconds pause) {
  UpdateServer server;
  std::size_t received = 0;
  std::size_t wrong_sizes = 0;
  bool connected = false;
  scanner::FeedSink sink{
      .on_message =
          [&](std::string_view text) {
            ++received;
            wrong_sizes += text.size() != update_text().size();
          },
      .on_connected = [&](bool up) { connected = up; },
  };
  {
    asio::io_context io(1);
    asio::co_spawn(io,
                   scanner::run_ws_feed(server.url(), sink, scanner::public_roots(), NEVER_AGAIN),
                   asio::detached);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connected && std::chrono::steady_clock::now() < deadline)
      io.run_one_for(std::chrono::milliseconds(100));
    if (!connected) {
      state.SkipWithError("no connection to the server");
      return;
    }
    for (auto _ : state) {
      pause_if(state, pause);
      const std::size_t before = received;
      server.send();
      while (received == before && connected)
        io.run_one();
      if (!connected) {
        state.SkipWithError("the connection ended");
        break;
      }
    }
  }  // the task is dropped where it waits, before the sink it borrows
  if (wrong_sizes != 0)
    state.SkipWithError("a message arrived cut or joined");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * update_text().size()));
}

BENCHMARK_CAPTURE(receive_with_feed_task, warm, std::chrono::milliseconds(0))
    ->Name("receive/update_500_rows/ours");
BENCHMARK_CAPTURE(receive_with_feed_task, after_sleep, std::chrono::milliseconds(50))
    ->Name("receive/update_500_rows_after_sleep/ours")
    ->Iterations(80);

}  // namespace
