// The WebSocket client against servers that break the protocol, or end the
// WebSocket, and then hold TCP open and silent, as naive feed servers and
// proxies do.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "raw_ws_server.hpp"
#include "support/feed_runner.hpp"
#include "support/test_ca.hpp"
#include "transport/ws_closing.hpp"
#include "transport/ws_feed.hpp"

namespace scanner {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto PAUSE = 200ms;

// The connection changes as the transport reports them, each with its time,
// and the number of messages it delivered.
class RecordingSink {
 public:
  FeedSink sink() {
    return {.on_message =
                [this](std::string_view) {
                  std::lock_guard lock(mutex_);
                  ++messages_;
                },
            .on_connected =
                [this](bool connected) {
                  std::lock_guard lock(mutex_);
                  changes_.emplace_back(connected, Clock::now());
                }};
  }
  std::vector<std::pair<bool, Clock::time_point>> changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  std::size_t messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<bool, Clock::time_point>> changes_;
  std::size_t messages_ = 0;
};

double ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

const std::string SNAPSHOT = frame(0x81, feed_message("snapshot", {feed_row("A", 1)}));
const std::string CLOSE_BYE = frame(0x88,
                                    "\x03\xe8"
                                    "bye");

// How far the connection gets before it ends.
enum class Opens { WithTheSnapshot, WithoutAMessage, Never };

struct Case {
  const char* name;
  std::string after_reply;
  Opens opens = Opens::WithTheSnapshot;
  std::string extra_headers = {};
};

// Runs the client against a server playing `c`: the attempt must end at
// once, the client close TCP itself, and the next attempt follow the pause.
void expect_the_attempt_ends(const Case& c, const std::optional<TestCertificate>& certificate = {},
                             const RootCertificates& roots = public_roots()) {
  RawWsServer server(c.extra_headers, c.after_reply, certificate);
  RecordingSink log;
  FeedRunner runner;
  runner.start(run_ws_feed(server.url(), log.sink(), roots, PAUSE));

  ASSERT_TRUE(eventually([&] { return server.connections().size() == 2; }));
  const auto first = server.connections().at(0);
  const auto second_accepted = server.connections().at(1).accepted;
  ASSERT_TRUE(first.answered && first.client_closed);
  // Down at the start, then once for the attempt, where it ended.
  const auto changes = log.changes();
  const std::vector<bool> expected =
      c.opens == Opens::Never ? std::vector{false, false} : std::vector{false, true, false};
  ASSERT_GE(changes.size(), expected.size());
  std::vector<bool> values;
  for (std::size_t i = 0; i < expected.size(); ++i)
    values.push_back(changes[i].first);
  EXPECT_EQ(values, expected);
  EXPECT_EQ(log.messages() > 0, c.opens == Opens::WithTheSnapshot);

  // Disconnected at once: before the client ends TCP, and well before the
  // closing handshake's bound would have passed twice over.
  const auto disconnected = changes[expected.size() - 1].second;
  EXPECT_LE(disconnected, *first.client_closed);
  EXPECT_LT(disconnected - *first.answered, 3s);
  EXPECT_GE(second_accepted - disconnected, PAUSE);
  std::printf("[ measured ] %-3s %-24s disconnected after %6.1f ms, client's FIN after %6.1f ms\n",
              certificate ? "wss" : "ws", c.name, ms(disconnected - *first.answered),
              ms(*first.client_closed - *first.answered));
}

TEST(WsFeedMisbehavingServer, EveryEndOfTheWebSocketEndsTheAttempt) {
  const std::vector<Case> cases = {
      {"close frame 1000 \"bye\"", SNAPSHOT + CLOSE_BYE},
      {"masked frame", SNAPSHOT + masked_text("hi")},
      {"RSV1 set", SNAPSHOT + frame(0xc1, "hi")},
      {"opcode 3", SNAPSHOT + frame(0x83, "")},
      {"text not UTF-8", SNAPSHOT + frame(0x81, "\xff\xfe")},
      {"ping of 200 bytes", SNAPSHOT + frame(0x89, std::string(200, 'p'))},
      {"fragmented ping", SNAPSHOT + frame(0x09, "p")},
      {"continuation of nothing", SNAPSHOT + frame(0x80, "x")},
      {"close code 1005", SNAPSHOT + frame(0x88, "\x03\xed")},
      {"close reason not UTF-8", SNAPSHOT + frame(0x88, "\x03\xe8\xff\xfe")},
      {"101 reply with a body", "this is no frame\r\n" + SNAPSHOT, Opens::WithoutAMessage},
      {"200 MiB announced", SNAPSHOT + text_header_announcing(std::uint64_t{200} << 20)},
      {"2^63 bytes announced", SNAPSHOT + text_header_announcing(std::uint64_t{1} << 63)},
      {"unoffered extension", SNAPSHOT, Opens::Never,
       "Sec-WebSocket-Extensions: permessage-deflate\r\n"},
      {"unoffered subprotocol", SNAPSHOT, Opens::Never, "Sec-WebSocket-Protocol: chat\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_the_attempt_ends(c);
  }
}

// Over TLS the client also waits for the server's close_notify: within the
// same bound.
TEST(WsFeedMisbehavingServer, OverTlsTheClosingWaitIsBoundedToo) {
  auto ca = TestCa::create();
  const auto roots = ca.roots();  // must outlive the feed task
  const auto certificate = ca.issue({.ip_addresses = {"127.0.0.1"}});
  for (const auto& c : {Case{"close frame 1000 \"bye\"", SNAPSHOT + CLOSE_BYE},
                        Case{"opcode 3", SNAPSHOT + frame(0x83, "")}}) {
    SCOPED_TRACE(c.name);
    expect_the_attempt_ends(c, certificate, roots);
  }
}

TEST(WsFeedMisbehavingServer, ALiveButSilentServerKeepsTheConnection) {
  RawWsServer server("", SNAPSHOT);
  RecordingSink log;
  FeedRunner runner;
  runner.start(run_ws_feed(server.url(), log.sink(), public_roots(), PAUSE));

  ASSERT_TRUE(eventually([&] { return log.messages() == 1; }));
  // Longer than the closing handshake's bound: silence alone ends nothing.
  std::this_thread::sleep_for(CLOSING_HANDSHAKE_LIMIT + 500ms);
  const auto changes = log.changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_TRUE(changes.back().first);
  const auto connections = server.connections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_FALSE(connections[0].client_closed);
}

}  // namespace
}  // namespace scanner
