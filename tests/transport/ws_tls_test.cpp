/*
 * Runs the feed client over TLS against a scripted loopback server and checks which certificates
 * it accepts. The tests create a CA, start a server with a certificate, run the feed on a runner,
 * then poll the runner's state or the server's record until the outcome shows. The server and any
 * local roots are declared before the runner, so they are destroyed after it and the feed never
 * outlives what it uses.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/feed_runner.hpp"
#include "transport/ws_feed.hpp"
#include "ws_test_server.hpp"

namespace scanner {
namespace {

using namespace std::chrono_literals;

// The 1 in this row is what the first test waits for in last_of("A"), so a match shows that a
// message came through, not merely a connection.
const ConnectionScript SNAPSHOT{
    .steps = {{ServerStep::Kind::Text, feed_message("snapshot", {feed_row("A", 1)})}}};

TEST(WsFeedTls, ConnectsToATrustedServerByNameOrAddress) {
  struct Case {
    const char* name;
    const char* listen;
    const char* host;
    IssueOptions names;
    const char* sent_server_name;
  };
  // The IPv6 row listens on a bare address but brackets the host, because the host goes into the
  // URL before ":port".
  const Case cases[] = {
      {"DNS name with SNI", "127.0.0.1", "localhost", {.dns_names = {"localhost"}}, "localhost"},
      {"IPv4 address without SNI", "127.0.0.1", "127.0.0.1", {.ip_addresses = {"127.0.0.1"}}, ""},
      {"IPv6 address without SNI", "::1", "[::1]", {.ip_addresses = {"::1"}}, ""},
  };
  auto ca = TestCa::create();
  const auto roots = ca.roots();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScriptedWsServer> server;
    try {
      server.emplace(std::vector{SNAPSHOT}, ca.issue(c.names), c.listen);
    } catch (const std::exception& error) {
      // The skip leaves the whole test, not just this case, so the IPv6 row stands last: without
      // ::1, the two IPv4 listeners have been tested by then.
      GTEST_SKIP() << c.listen << " unavailable: " << error.what();
    }
    FeedRunner runner;
    const auto url = std::string("wss://") + c.host + ":" + std::to_string(server->port()) + "/";
    runner.start(run_ws_feed(url, market_state_sink(runner.state), roots, 100ms));
    ASSERT_TRUE(eventually([&] { return runner.connected() && runner.last_of("A") == 1; }));
    // Comparing the whole vector also requires exactly one completed TLS handshake.
    EXPECT_EQ(server->record().server_names, std::vector<std::string>{c.sent_server_name});
  }
}

TEST(WsFeedTls, RefusesServersItCannotTrust) {
  auto ca = TestCa::create();
  auto stranger = TestCa::create();  // same name, different key
  struct Case {
    const char* name;
    TestCertificate certificate;
  };
  const Case cases[] = {
      {"self-signed", make_self_signed_certificate({.ip_addresses = {"127.0.0.1"}})},
      {"another name",
       ca.issue({.dns_names = {"feed.example.com"}, .ip_addresses = {"127.0.0.2"}})},
      {"expired", ca.issue({.ip_addresses = {"127.0.0.1"}, .expired = true})},
      {"untrusted CA", stranger.issue({.ip_addresses = {"127.0.0.1"}})},
  };
  const auto roots = ca.roots();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWsServer server({SNAPSHOT}, c.certificate);
    FeedRunner runner;
    const auto url = "wss://127.0.0.1:" + std::to_string(server.port()) + "/";
    runner.start(run_ws_feed(url, market_state_sink(runner.state), roots, 50ms));
    ASSERT_TRUE(eventually([&] { return server.record().tls_failures >= 2; }));  // and retried
    EXPECT_EQ(server.record().upgrades, 0u);
    EXPECT_FALSE(runner.connected());
  }
}

TEST(WsFeedTls, PublicRootsDoNotTrustTheTestCa) {
  auto ca = TestCa::create();
  ScriptedWsServer server({SNAPSHOT}, ca.issue({.ip_addresses = {"127.0.0.1"}}));
  FeedRunner runner;
  // This is the setup of the accepted IPv4 address case with only the roots changed, so the
  // refusal comes from them.
  runner.start(run_ws_feed("wss://127.0.0.1:" + std::to_string(server.port()) + "/",
                           market_state_sink(runner.state), public_roots(), 50ms));
  ASSERT_TRUE(eventually([&] { return server.record().tls_failures >= 1; }));
  EXPECT_EQ(server.record().upgrades, 0u);
}

}  // namespace
}  // namespace scanner
