// A recording served by the simulator's endpoint to the client's own
// transport: a client that joins mid-replay starts from the market of that
// moment, and a recorded disconnection drops the clients and turns them away
// until the recorded reconnection.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/recording/replay_writer.hpp"
#include "sim/replay/replay_source.hpp"
#include "sim/ws_server.hpp"
#include "support/feed_runner.hpp"
#include "transport/ws_feed.hpp"

namespace scanner {
namespace {

using namespace std::chrono_literals;
using replay::RecordKind;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t MS = 1'000'000;
constexpr std::int64_t START = 1'765'000'000'000 * MS;

struct TimedRecord {
  std::int64_t at_ms;
  RecordKind kind;
  std::string text;
};

std::string write_recording(const std::filesystem::path& path,
                            const std::vector<TimedRecord>& records) {
  auto writer = replay::ReplayWriter::create(
      path.string(), {.program_version = "test", .start_time_ns = START, .source_url = "ws://x"});
  EXPECT_TRUE(writer);
  for (const auto& record : records)
    EXPECT_TRUE(writer->append(START + record.at_ms * MS, record.kind, record.text));
  EXPECT_TRUE(writer->finish());
  return path.string();
}

// The transport's connection changes, with the time each came.
struct ConnectionLog {
  std::mutex mutex;
  std::vector<std::pair<bool, Clock::time_point>> changes;

  FeedSink sink(const SharedMarketState& state) {
    auto program = market_state_sink(state);
    return {.on_message = program.on_message, .on_connected = [this, program](bool up) {
              program.on_connected(up);
              const std::lock_guard lock(mutex);
              // Every attempt starts by saying "down": only changes count.
              if ((changes.empty() && up) || (!changes.empty() && changes.back().first != up))
                changes.emplace_back(up, Clock::now());
            }};
  }
  std::vector<std::pair<bool, Clock::time_point>> copy() {
    const std::lock_guard lock(mutex);
    return changes;
  }
};

// The endpoint serving on its own thread, stopped and joined at the end.
class Serving {
 public:
  explicit Serving(std::unique_ptr<sim::WsFeedServer> server)
      : server_(std::move(server)), thread_([this] { server_->run(); }) {}
  ~Serving() {
    server_->stop();
    thread_.join();
  }
  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(server_->local_endpoint().port()) + sim::FEED_PATH;
  }

 private:
  std::unique_ptr<sim::WsFeedServer> server_;
  std::thread thread_;
};

// A replay source served on a loopback port, on its own thread; empty, with
// the reason recorded as a test failure, when either step fails.
template <class Source>
std::unique_ptr<Serving> serve(Source source) {
  if (!source) {
    ADD_FAILURE() << source.error();
    return nullptr;
  }
  auto server = sim::WsFeedServer::listen({}, std::move(*source));
  if (!server) {
    ADD_FAILURE() << server.error();
    return nullptr;
  }
  return std::make_unique<Serving>(std::move(*server));
}

TEST(ReplayServe, JoinsMidReplayAndFollowsTheRecordedConnection) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("replay_serve_" + std::to_string(::getpid()) + ".rec");
  const auto file = write_recording(
      path, {
                {0, RecordKind::Connected, ""},
                {0, RecordKind::Message,
                 feed_message("snapshot", {feed_row("AAA", 1), feed_row("BBB", 2)})},
                {100, RecordKind::Message, feed_message("update", {feed_row("AAA", 1.5)})},
                {1500, RecordKind::Disconnected, ""},
                {3000, RecordKind::Connected, ""},
                {3000, RecordKind::Message,
                 feed_message("snapshot", {feed_row("AAA", 3), feed_row("CCC", 5)})},
                {3300, RecordKind::Message, feed_message("update", {feed_row("CCC", 6)})},
            });

  const auto started = Clock::now();
  const auto serving = serve(sim::replay_recording({.file = file}));
  ASSERT_TRUE(serving);
  const auto url = serving->url();

  // From the start: the recorded snapshot and update arrive as they were.
  FeedRunner early;
  ConnectionLog early_log;
  early.start(run_ws_feed(url, early_log.sink(early.state), public_roots(), 50ms));
  EXPECT_TRUE(eventually([&] { return early.last_of("AAA") == 1.5; }));

  // Joining after the update: the opening snapshot holds it already.
  std::this_thread::sleep_for(200ms);
  FeedRunner late;
  late.start(run_ws_feed(url, market_state_sink(late.state), public_roots(), 50ms));
  EXPECT_TRUE(eventually([&] { return late.connected() && late.last_of("AAA") == 1.5; }));
  EXPECT_EQ(late.last_of("BBB"), 2);

  // The recorded gap: dropped, turned away, back with the new market.
  EXPECT_TRUE(eventually([&] { return !late.connected(); }));
  EXPECT_TRUE(eventually([&] { return early.connected() && early.last_of("CCC") == 6; }));
  EXPECT_TRUE(eventually([&] { return late.connected() && late.last_of("CCC") == 6; }));
  const auto changes = early_log.copy();
  ASSERT_EQ(changes.size(), 3U);
  EXPECT_TRUE(changes[0].first);
  EXPECT_FALSE(changes[1].first);
  EXPECT_TRUE(changes[2].first);
  EXPECT_GE(changes[1].second - started, 1500ms);
  EXPECT_GE(changes[2].second - started, 3000ms);
  EXPECT_LT(early.last_of("BBB"), 0);  // the new snapshot replaced the rows
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace scanner

namespace scanner {
namespace {

// The checkpoint here differs from what the messages before it made, so
// that the screen tells which one a replay starting after it used.
TEST(ReplayServe, StartsLateFromTheLastCheckpoint) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("replay_checkpoint_" + std::to_string(::getpid()) + ".rec");
  const auto after_hours =
      R"({"type":"afterhours","symbols":[{"sym":"AHX","last":7.5,"prev":7,"chg":7.1,"vol":9,"dvol":67.5}]})";
  const auto file = write_recording(
      path,
      {
          {0, RecordKind::Connected, ""},
          {0, RecordKind::Message,
           feed_message("snapshot", {feed_row("AAA", 1), feed_row("BBB", 2)})},
          {1000, RecordKind::Message, feed_message("update", {feed_row("AAA", 2)})},
          {2000, RecordKind::Checkpoint,
           replay::checkpoint_bytes(
               feed_message("snapshot", {feed_row("AAA", 3), feed_row("BBB", 4)}), after_hours)},
          {3000, RecordKind::Message, feed_message("update", {feed_row("BBB", 5)})},
      });
  const auto serving =
      serve(sim::replay_recording({.file = file, .from_ns = START + 2500 * MS, .to_ns = {}}));
  ASSERT_TRUE(serving);

  FeedRunner client;
  client.start(run_ws_feed(serving->url(), market_state_sink(client.state), public_roots(), 50ms));
  ASSERT_TRUE(eventually([&] { return client.last_of("AAA") == 3; }));
  EXPECT_EQ(client.last_of("BBB"), 4);
  EXPECT_TRUE(eventually([&] { return client.state->lock()->after_hours.size() == 1; }));
  EXPECT_TRUE(eventually([&] { return client.last_of("BBB") == 5; }));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace scanner

namespace scanner {
namespace {

// A recording of one instant (a session cut in its first moment) loops a
// pass a second at most, at the recorded pace and at full speed alike.
TEST(ReplayServe, ALoopOfNoDurationDoesNotSpin) {
  for (const bool max_speed : {false, true}) {
    SCOPED_TRACE(max_speed ? "--max" : "recorded pace");
    const auto path = std::filesystem::temp_directory_path() /
                      ("replay_instant_" + std::to_string(::getpid()) + ".rec");
    const auto file = write_recording(
        path, {
                  {0, RecordKind::Connected, ""},
                  {0, RecordKind::Message, feed_message("snapshot", {feed_row("AAA", 1)})},
                  {0, RecordKind::Message, feed_message("update", {feed_row("AAA", 2)})},
              });
    std::atomic<int> passes = 0;
    {
      const auto serving = serve(sim::replay_recording(
          {.file = file, .max_speed = max_speed, .loop = true}, [&](std::string_view note) {
            passes += note.find("replaying again") != std::string_view::npos ? 1 : 0;
          }));
      ASSERT_TRUE(serving);
      std::this_thread::sleep_for(2500ms);
    }
    EXPECT_GE(passes.load(), 1);
    EXPECT_LE(passes.load(), 3);
    std::filesystem::remove(path);
  }
}

// Large messages that are not updates, as fast as the loopback takes them.
class MessageStorm final : public sim::FeedSource {
 public:
  bool up() const override { return true; }
  sim::SharedText snapshot() override { return text_; }
  sim::SharedText after_hours() override { return nullptr; }
  boost::asio::awaitable<void> run(sim::FeedFanout& fanout) override {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (true) {
      timer.expires_after(2ms);
      if (auto [cancelled] =
              co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
          cancelled)
        co_return;
      fanout.broadcast({text_});
    }
  }

 private:
  sim::SharedText text_ = std::make_shared<const std::string>(64 * 1024, 'x');
};

// A viewer that finishes the handshake and then reads nothing: the server
// drops it instead of queueing for it without end.
TEST(ReplayServe, AViewerThatStopsReadingIsDropped) {
  sim::WsServerOptions options;
  options.queue_limits.bytes = 1 << 20;
  auto server = sim::WsFeedServer::listen(options, std::make_unique<MessageStorm>());
  ASSERT_TRUE(server) << server.error();
  const auto port = (*server)->local_endpoint().port();
  const Serving serving(std::move(*server));

  boost::asio::io_context io;
  boost::asio::ip::tcp::socket viewer(io);
  viewer.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  const std::string request =
      std::string("GET ") + sim::FEED_PATH +
      " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
      "Sec-WebSocket-Version: 13\r\n\r\n";
  boost::asio::write(viewer, boost::asio::buffer(request));
  const timeval limit{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(viewer.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string response;
  char byte = 0;
  while (!response.ends_with("\r\n\r\n") && viewer.read_some(boost::asio::buffer(&byte, 1)) == 1)
    response += byte;
  ASSERT_TRUE(response.starts_with("HTTP/1.1 101")) << response;

  // About 100 MB are sent meanwhile; the kernel's buffers hold a few.
  std::this_thread::sleep_for(3s);
  std::size_t received = 0;
  std::array<char, 65536> chunk{};
  boost::system::error_code error;
  const auto deadline = Clock::now() + 20s;
  while (!error && Clock::now() < deadline)
    received += viewer.read_some(boost::asio::buffer(chunk), error);
  EXPECT_TRUE(error == boost::asio::error::eof || error == boost::asio::error::connection_reset)
      << error.message();
  EXPECT_LT(received, std::size_t{32} << 20);
}

}  // namespace
}  // namespace scanner

namespace scanner {
namespace {

// A checkpoint after a reconnection, in the same second: a replay that
// starts after both serves the feed as up, and says where the recording
// left a record out.
TEST(ReplayServe, StartsUpAfterACheckpointAndNotesASkippedRecord) {
  const auto path =
      std::filesystem::temp_directory_path() / ("replay_up_" + std::to_string(::getpid()) + ".rec");
  const auto file = write_recording(
      path, {
                {0, RecordKind::Connected, ""},
                {0, RecordKind::Message, feed_message("snapshot", {feed_row("AAA", 1)})},
                {300, RecordKind::Checkpoint,
                 replay::checkpoint_bytes(feed_message("snapshot", {feed_row("AAA", 2)}), "")},
                {600, RecordKind::Skipped, "message of 300000000 bytes left out"},
                {900, RecordKind::Message, feed_message("update", {feed_row("AAA", 3)})},
            });
  std::mutex mutex;
  std::vector<std::string> notes;
  const auto serving = serve(sim::replay_recording(
      {.file = file, .from_ns = START + 500 * MS, .to_ns = {}}, [&](std::string_view note) {
        const std::lock_guard lock(mutex);
        notes.emplace_back(note);
      }));
  ASSERT_TRUE(serving);

  FeedRunner client;
  client.start(run_ws_feed(serving->url(), market_state_sink(client.state), public_roots(), 50ms));
  EXPECT_TRUE(eventually([&] { return client.connected() && client.last_of("AAA") == 3; }));
  const std::lock_guard lock(mutex);
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "the recording left out a record here: message of 300000000 bytes left out"),
            notes.end());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace scanner
