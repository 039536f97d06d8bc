// The simulator's QUIC endpoint against a client that completes the
// handshake and never authenticates: the connection is closed, with a
// reason, after the deadline rather than held for ever.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <thread>

#include "sim/quic_server.hpp"
#include "support/test_ca.hpp"
#include "transport/quic/client.hpp"
#include "transport/quic_feed.hpp"

namespace scanner {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Silence {
  std::optional<std::string> error;   // why the connection ended, if it did
  std::optional<std::string> reason;  // the server's close reason
  // Counted from the end of the connect call, so the handshake's time is not in it; stays zero
  // when connecting fails.
  Clock::duration open_for{};
};

// Connects, says nothing, and watches the connection for `limit`.
asio::awaitable<Silence> stay_silent(asio::ip::udp::endpoint server, std::string trusted_pem,
                                     Clock::duration limit) {
  Silence silence;
  const quic::ClientConfig config{
      .trusted_pem = std::move(trusted_pem), .alpn = std::string(SCANNER_ALPN), .settings = {}};
  auto client = co_await quic::Client::connect(server, "127.0.0.1", config);
  if (!client) {
    // The prefix lets the test tell a handshake that failed from a connection that was opened and
    // later ended.
    silence.error = "connect: " + client.error();
    co_return silence;
  }
  const auto connected = Clock::now();
  asio::steady_timer tick(co_await asio::this_coro::executor);
  // Polls every 50 ms, so the measured time can run past the real close by about one tick. The
  // limit ends the wait even if the server never closes; the error is then expected to be empty,
  // which the test reports as still open.
  while (client->connection().is_open() && Clock::now() - connected < limit) {
    tick.expires_after(50ms);
    co_await tick.async_wait(asio::use_awaitable);
  }
  silence.open_for = Clock::now() - connected;
  silence.error = client->connection().error();
  // The reason goes into the result here because the client is destroyed when this coroutine
  // returns.
  if (const auto& close = client->connection().peer_close())
    silence.reason = close->reason;
  co_return silence;
}

TEST(QuicAuthDeadline, ASilentClientIsClosedWithAReason) {
  auto ca = TestCa::create();
  IssueOptions names;
  names.ip_addresses = {"127.0.0.1"};
  const auto certificate = ca.issue(names);
  sim::QuicServerOptions options;
  options.tls = {certificate.certificate_pem, certificate.private_key_pem};
  auto server =
      sim::QuicFeedServer::listen(options, sim::FeedPlan{.symbols = 10, .updates_per_second = 0});
  ASSERT_TRUE(server) << server.error();
  const auto endpoint = (*server)->local_endpoint();
  // The server needs its own thread because io.run() below occupies this one, and both ends must
  // make progress together.
  std::thread serving([&] { (*server)->run(); });

  asio::io_context io;
  // The 20 s limit lies beyond the 15 s upper bound checked below, so a late close is still
  // observed and fails on its time rather than as a missing close.
  auto watched = asio::co_spawn(asio::make_strand(io),
                                stay_silent({asio::ip::make_address("127.0.0.1"), endpoint.port()},
                                            ca.certificate_pem(), 20s),
                                asio::use_future);
  io.run();
  // The coroutine has finished once io.run() returns, so this does not wait; it would rethrow an
  // exception that escaped the coroutine.
  const auto silence = watched.get();
  (*server)->stop();
  serving.join();

  // The checks that return early come only after the join: leaving the test with the thread still
  // joinable would terminate the whole program.
  ASSERT_TRUE(silence.error) << "still open after " << silence.open_for.count() << " ns";
  EXPECT_FALSE(silence.error->starts_with("connect: ")) << *silence.error;
  ASSERT_TRUE(silence.reason) << *silence.error;
  EXPECT_EQ(*silence.reason, "no authentication line");
  // The lower bound shows that the client was given time to authenticate, not turned away at once;
  // the upper one leaves slack for a slow machine.
  EXPECT_GE(silence.open_for, 4s);
  EXPECT_LT(silence.open_for, 15s);
}

}  // namespace
}  // namespace scanner
