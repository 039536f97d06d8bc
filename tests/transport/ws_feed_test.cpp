#include "transport/ws_feed.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/feed_runner.hpp"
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
  runner.start(
      run_ws_feed(build_ws_url(ws_url(server), "k1"), runner.state, public_roots(), PAUSE));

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
  runner.start(run_ws_feed(ws_url(server), runner.state, public_roots(), PAUSE));

  ASSERT_TRUE(eventually([&] { return runner.last_of("Q") == 6; }));  // the close reason
  ASSERT_TRUE(eventually([&] { return server.record().upgrades == 2; }));
  ASSERT_TRUE(eventually([&] { return runner.last_of("A") == 2 && runner.connected(); }));
  const auto record = server.record();
  ASSERT_TRUE(record.last_close_sent);
  EXPECT_GE(record.accept_times.at(1) - *record.last_close_sent, PAUSE);
}

TEST(WsFeed, DataStaysAndConnectedDropsWhenTheServerGoes) {
  FeedRunner runner;
  {
    ScriptedWsServer server(
        {{.steps = {{Kind::Text, feed_message("snapshot", {feed_row("A", 1)})}}}});
    runner.start(run_ws_feed(ws_url(server), runner.state, public_roots(), PAUSE));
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
  runner.start(
      run_ws_feed(build_ws_url(ws_url(server), "wrong"), runner.state, public_roots(), PAUSE));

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
    runner.start(run_ws_feed(url, runner.state, public_roots(), 10ms));
    std::this_thread::sleep_for(100ms);  // several attempts' worth
    EXPECT_FALSE(runner.connected());
  }
  EXPECT_EQ(server.record().accepted, 0u);
}

}  // namespace
}  // namespace scanner
