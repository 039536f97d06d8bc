#include "transport/ws_feed.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/feed_runner.hpp"
#include "support/test_ca.hpp"
#include "support/throwing_sink.hpp"
#include "ws_test_server.hpp"

namespace scanner {
namespace {

using namespace std::chrono_literals;
using Kind = ServerStep::Kind;

constexpr auto PAUSE = 300ms;

std::string ws_url(const ScriptedWsServer& server, const std::string& path = "/api/ws/scanner") {
  return "ws://127.0.0.1:" + std::to_string(server.port()) + path;
}

TEST(WsFeed, AppliesEveryFrameKindInOrderAndStaysConnected) {
  ScriptedWsServer server(
      {{.steps = {
            {Kind::Text, feed_message("snapshot", {feed_row("A", 1), feed_row("B", 1)})},
            {Kind::Binary, feed_message("update", {feed_row("B", 2)})},
            {Kind::Binary, "\xff\xfe not UTF-8"},
            {Kind::Binary, feed_message("update", {feed_row("B", 3)})},
            {Kind::Ping, feed_message("update", {feed_row("P", 4)})},
            {Kind::Ping, ""},
            {Kind::Text, feed_message("update", {feed_row("C", 5)})},
        }}});
  FeedRunner runner;
  runner.start(run_ws_feed(build_ws_url(ws_url(server), "k1"), market_state_sink(runner.state),
                           public_roots(), PAUSE));

  ASSERT_TRUE(eventually([&] { return runner.last_of("C") == 5; }));
  EXPECT_TRUE(runner.connected());
  EXPECT_EQ(runner.last_of("A"), 1);
  EXPECT_EQ(runner.last_of("B"), 3);  // the later update wins
  EXPECT_EQ(runner.last_of("P"), 4);  // a ping's UTF-8 payload is fed through
  EXPECT_TRUE(eventually([&] { return server.record().pongs == 2; }));
  const auto record = server.record();
  EXPECT_EQ(record.upgrades, 1u);  // the bad binary message did not cost the connection
  EXPECT_EQ(record.targets, std::vector<std::string>{"/api/ws/scanner?api_key=k1"});
}

TEST(WsFeed, CloseFrameEndsTheConnectionAndTheNextAttemptFollowsThePause) {
  ScriptedWsServer server({
      {.steps = {{Kind::Text, feed_message("snapshot", {feed_row("A", 1)})},
                 {Kind::Close, feed_message("update", {feed_row("Q", 6)})}}},
      {.steps = {{Kind::Text, feed_message("update", {feed_row("A", 2)})}}},
  });
  FeedRunner runner;
  runner.start(run_ws_feed(ws_url(server), market_state_sink(runner.state), public_roots(), PAUSE));

  ASSERT_TRUE(eventually([&] { return runner.last_of("Q") == 6; }));  // the close reason
  ASSERT_TRUE(eventually([&] { return server.record().upgrades == 2; }));
  ASSERT_TRUE(eventually([&] { return runner.last_of("A") == 2 && runner.connected(); }));
  const auto record = server.record();
  ASSERT_TRUE(record.last_close_sent);
  EXPECT_GE(record.accept_times.at(1) - *record.last_close_sent, PAUSE);
}

// Many messages sent back to back in small frames reach the client many frames
// to a read of the socket (or of TLS): each must still arrive whole and in
// order, the pings be answered (a failed pong would end the connection), and
// the closing handshake complete, TLS's shutdown included.
TEST(WsFeed, MessagesInManyFramesArriveWholeInOrderAndCloseCleanly) {
  constexpr int MESSAGES = 300;
  constexpr std::size_t PINGS = 3;
  // Messages and frames both larger than Beast's own read buffer (1.5 kB),
  // so that Beast reads from the layer below while completing a frame.
  std::vector<std::string> filler;
  for (int row = 0; row < 100; ++row)
    filler.push_back(feed_row("FILL" + std::to_string(row), row));
  std::vector<ServerStep> steps;
  for (int i = 1; i <= MESSAGES; ++i) {
    auto rows = filler;
    rows.push_back(feed_row("LAST", i));
    rows.push_back(feed_row("M" + std::to_string(i), i));
    steps.push_back({Kind::Text, feed_message("update", rows)});
    if (i % (MESSAGES / PINGS) == 0)
      steps.push_back({Kind::Ping, "p"});
  }
  steps.push_back({Kind::Close, feed_message("update", {feed_row("Q", 7)})});

  auto ca = TestCa::create();
  const auto roots = ca.roots();  // must outlive the feed task
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    std::optional<TestCertificate> certificate;
    if (tls)
      certificate = ca.issue({.ip_addresses = {"127.0.0.1"}});
    ScriptedWsServer server({{.steps = steps, .frame_bytes = 2000}, {}}, certificate);
    FeedRunner runner;
    const auto url = std::string(tls ? "wss" : "ws") +
                     "://127.0.0.1:" + std::to_string(server.port()) + "/api/ws/scanner";
    runner.start(run_ws_feed(url, market_state_sink(runner.state), roots, PAUSE));

    ASSERT_TRUE(eventually([&] { return runner.last_of("Q") == 7; }));
    EXPECT_EQ(runner.last_of("LAST"), MESSAGES);
    int missing = 0;
    for (int i = 1; i <= MESSAGES; ++i)
      missing += runner.last_of("M" + std::to_string(i)) != i;
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(eventually([&] { return server.record().closes_completed == 1; }));
  }
}

// A whole market of many symbols is one snapshot larger than Beast's own
// message limit (16 MiB): it must arrive, not end the connection each time.
// The read buffer gives back the snapshot's capacity afterwards, and the
// updates that follow, in many frames each, must still arrive whole.
TEST(WsFeed, ASnapshotOfAVeryLargeMarketArrivesWhole) {
  constexpr int SYMBOLS = 200'000;
  constexpr int UPDATES = 3;
  std::vector<std::string> rows;
  rows.reserve(SYMBOLS);
  for (int i = 0; i < SYMBOLS; ++i)
    rows.push_back(feed_row("S" + std::to_string(i), i + 1));
  std::string snapshot = feed_message("snapshot", rows);
  ASSERT_GT(snapshot.size(), std::size_t{16} << 20);
  std::vector<ServerStep> steps{{Kind::Text, std::move(snapshot)}};
  for (int update = 1; update <= UPDATES; ++update) {
    // Rows from the start to the end of the market, so that a lost or
    // misplaced frame shows.
    std::vector<std::string> changed;
    for (int i = 0; i < SYMBOLS; i += SYMBOLS / 500)
      changed.push_back(feed_row("S" + std::to_string(i), -update));
    changed.push_back(feed_row("LAST", update));
    steps.push_back({Kind::Text, feed_message("update", changed)});
  }
  ScriptedWsServer server({{.steps = std::move(steps), .frame_bytes = 4096}});
  FeedRunner runner;
  runner.start(run_ws_feed(ws_url(server), market_state_sink(runner.state), public_roots(), PAUSE));

  ASSERT_TRUE(eventually([&] { return runner.last_of("LAST") == UPDATES; }));
  EXPECT_EQ(runner.last_of("S" + std::to_string(SYMBOLS - 1)), SYMBOLS);
  EXPECT_EQ(runner.last_of("S1"), 2);
  int stale = 0;
  for (int i = 0; i < SYMBOLS; i += SYMBOLS / 500)
    stale += runner.last_of("S" + std::to_string(i)) != -UPDATES;
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(server.record().upgrades, 1u);
}

TEST(WsFeed, DataStaysAndConnectedDropsWhenTheServerGoes) {
  FeedRunner runner;
  {
    ScriptedWsServer server(
        {{.steps = {{Kind::Text, feed_message("snapshot", {feed_row("A", 1)})}}}});
    runner.start(
        run_ws_feed(ws_url(server), market_state_sink(runner.state), public_roots(), PAUSE));
    ASSERT_TRUE(eventually([&] { return runner.connected() && runner.last_of("A") == 1; }));
  }
  EXPECT_TRUE(eventually([&] { return !runner.connected(); }));
  EXPECT_EQ(runner.last_of("A"), 1);
}

TEST(WsFeed, RejectedHandshakeIsRetried) {
  ScriptedWsServer server(
      {{.reject = true},
       {.reject = true},
       {.steps = {{Kind::Text, feed_message("snapshot", {feed_row("A", 1)})}}}});
  FeedRunner runner;
  runner.start(run_ws_feed(build_ws_url(ws_url(server), "wrong"), market_state_sink(runner.state),
                           public_roots(), PAUSE));

  ASSERT_TRUE(eventually([&] { return server.record().targets.size() == 2; }));
  EXPECT_FALSE(runner.connected());
  EXPECT_TRUE(eventually([&] { return runner.connected() && runner.last_of("A") == 1; }));
  EXPECT_EQ(server.record().upgrades, 1u);
}

TEST(WsFeed, UnusableUrlsKeepRetryingWithoutConnecting) {
  ScriptedWsServer server(std::vector{ConnectionScript{}});
  const auto port = std::to_string(server.port());
  for (const auto& url :
       {"http://127.0.0.1:" + port + "/", "ws://127.0.0.1:" + port + "/?api_key=a b"}) {
    SCOPED_TRACE(url);
    FeedRunner runner;
    runner.start(run_ws_feed(url, market_state_sink(runner.state), public_roots(), 10ms));
    std::this_thread::sleep_for(100ms);  // several attempts' worth
    EXPECT_FALSE(runner.connected());
  }
  EXPECT_EQ(server.record().accepted, 0u);
}

TEST(WsFeed, AnExceptionEndsOnlyTheAttemptAndTheNextFollowsThePause) {
  for (const auto kind : {Kind::Text, Kind::Ping}) {
    SCOPED_TRACE(kind == Kind::Text ? "from a text frame" : "from a ping's payload");
    ScriptedWsServer server({
        {.steps = {{kind, "boom"}, {Kind::Text, feed_message("update", {feed_row("Z", 9)})}}},
        {.steps = {{Kind::Text, feed_message("update", {feed_row("A", 2)})}}},
    });
    FeedRunner runner;
    ThrowingSink thrower(runner.state);
    runner.start(run_ws_feed(ws_url(server), thrower.sink(), public_roots(), PAUSE));

    ASSERT_TRUE(eventually([&] { return runner.last_of("A") == 2 && runner.connected(); }));
    const auto record = server.record();
    EXPECT_EQ(record.upgrades, 2u);
    EXPECT_GE(record.accept_times.at(1) - record.accept_times.at(0), PAUSE);
    // Down at the start, up, down once when the exception ended the attempt,
    // then up again.
    const auto changes = thrower.connection_changes();
    ASSERT_GE(changes.size(), 4u);
    EXPECT_EQ(std::vector<bool>(changes.begin(), changes.begin() + 4),
              (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(changes.back());
    EXPECT_LT(runner.last_of("Z"), 0);  // sent behind the failure, so never applied
  }
}

// The value of a TCP-level option of socket `fd`.
int tcp_option(int fd, int name) {
  int value = -1;
  socklen_t size = sizeof(value);
  getsockopt(fd, IPPROTO_TCP, name, &value, &size);
  return value;
}

// The descriptor of this process's TCP socket bound to `local`, if any.
std::optional<int> socket_bound_to(const boost::asio::ip::tcp::endpoint& local) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        address.ss_family != AF_INET)
      continue;
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (ntohs(v4.sin_port) == local.port() && ntohl(v4.sin_addr.s_addr) == INADDR_LOOPBACK)
      return fd;
  }
  return std::nullopt;
}

TEST(WsFeed, TheConnectedSocketNoticesADeadPath) {
  // A listener that accepts and then says nothing: the client sits in its
  // opening handshake on the socket it will read the feed from.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor listener(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  listener.non_blocking(true);
  FeedRunner runner;
  runner.start(
      run_ws_feed("ws://127.0.0.1:" + std::to_string(listener.local_endpoint().port()) + "/",
                  market_state_sink(runner.state), public_roots(), PAUSE));

  boost::asio::ip::tcp::socket accepted(io);
  ASSERT_TRUE(eventually([&] {
    boost::system::error_code error;
    listener.accept(accepted, error);
    return !error;
  }));
  const auto client = socket_bound_to(accepted.remote_endpoint());
  ASSERT_TRUE(client.has_value());
  // The last option the client sets, just after connecting.
  EXPECT_TRUE(eventually([&] { return tcp_option(*client, TCP_USER_TIMEOUT) == 30'000; }));
  int keep_alive = 0;
  socklen_t size = sizeof(keep_alive);
  getsockopt(*client, SOL_SOCKET, SO_KEEPALIVE, &keep_alive, &size);
  EXPECT_EQ(keep_alive, 1);
  EXPECT_EQ(tcp_option(*client, TCP_KEEPIDLE), 15);
  EXPECT_EQ(tcp_option(*client, TCP_KEEPINTVL), 5);
  EXPECT_EQ(tcp_option(*client, TCP_KEEPCNT), 3);
}

TEST(WsFeed, AnAttemptOffTheIoContextsOwnExecutorIsRefusedBeforeConnecting) {
  boost::asio::io_context io;
  bool told = false;
  const FeedSink sink{.on_message = [](std::string_view) {},
                      .on_connected = [&](bool) { told = true; }};
  std::exception_ptr failure;
  bool ended = false;
  boost::asio::co_spawn(boost::asio::make_strand(io),
                        run_ws_attempt("ws://127.0.0.1:1/", sink, public_roots()),
                        [&](std::exception_ptr thrown) {
                          failure = thrown;
                          ended = true;
                        });
  io.run_for(5s);
  ASSERT_TRUE(ended);
  EXPECT_THROW(std::rethrow_exception(failure), std::invalid_argument);
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace scanner
