// The QUIC feed client against the engine's server role on loopback.
#include "transport/quic_feed.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <thread>

#include "feed/encode_ws_message.hpp"
#include "feed/ws_message.hpp"
#include "quic_test_runtime.hpp"
#include "quic_test_server.hpp"
#include "support/throwing_sink.hpp"

namespace scanner {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::ClientRuntime;
using testing::QuicServerOptions;
using testing::QuicTestServer;

// An upper bound, not a delay: waits return as soon as their condition holds, so only a failing
// test spends the whole 30 seconds. Keep it well above the timeouts and pauses the tests wait for,
// such as the 1 s idle timeout.
constexpr auto DEADLINE = 30s;

// Polls from the calling thread, testing once before the first sleep and then about every 5 ms.
// The clock is read only after a failed test, so a condition that already holds succeeds even with
// a zero limit. The limit cannot interrupt a condition that blocks, and a condition reading state
// shared with the server or client threads has to do its own locking.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = DEADLINE) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Copies the price out while `market` is still alive, so the iterator is not used after the state
// is let go. nullopt means no row for the symbol, which the tests use to tell a dropped message
// from an applied one.
std::optional<double> last_price(const SharedMarketState& state, const std::string& sym) {
  auto market = state->lock();
  auto it = market->rows.find(sym);
  return it == market->rows.end() ? std::nullopt : std::optional<double>(it->second.last);
}

bool is_connected(const SharedMarketState& state) {
  return state->lock()->connected;
}

// An update for one symbol; with `size`, padded through its name to exactly
// that many bytes.
std::string update(std::string sym, double last, std::size_t size = 0) {
  SymbolRow row{.sym = std::move(sym), .last = last};
  if (size == 0) {
    return encode_ws_message(Update{{row}});
  }
  // The name is set to empty before measuring, so that `base` covers everything but the padding.
  // Each 'x' then adds one byte: with a base of 60 and a size of 100, the name gets 40 of them.
  // `size` must be at least `base`, since the unsigned subtraction would otherwise wrap to a huge
  // length.
  row.name = "";
  const std::size_t base = encode_ws_message(Update{{row}}).size();
  row.name = std::string(size - base, 'x');
  std::string text = encode_ws_message(Update{{row}});
  // The tests at the message size limit mean something only if the length is exact, so a change in
  // the encoding shows up here first.
  EXPECT_EQ(text.size(), size);
  return text;
}

IssueOptions for_addresses(std::vector<std::string> addresses, bool expired = false) {
  IssueOptions options;
  options.ip_addresses = std::move(addresses);
  options.expired = expired;
  return options;
}

IssueOptions for_names(std::vector<std::string> names) {
  IssueOptions options;
  options.dns_names = std::move(names);
  return options;
}

// Members are initialised in declaration order: `roots` is taken from `ca` and `sink` from
// `state`, so each must stay below its source. Tests declare the fixture before the server and the
// client runtime, which makes it the last of them to be destroyed.
struct Fixture {
  TestCa ca = TestCa::create();
  RootCertificates roots = ca.roots();
  SharedMarketState state = make_shared_market_state(100);
  FeedSink sink = market_state_sink(state);  // borrowed by the attempts: lives as long

  TestCertificate loopback_certificate() { return ca.issue(for_addresses({"127.0.0.1"})); }
};

// Server scripts: named coroutines, since GCC 12 mishandles coroutine lambdas.

asio::awaitable<void> answer(quic::Connection& c, std::string reply, bool finish) {
  co_await testing::answer_auth(c, std::move(reply), finish);
}

asio::awaitable<void> answer_ok(quic::Connection& c) {
  co_await testing::answer_auth(c, "{\"status\":\"ok\"}\n");
}

// The vector is taken by value so that it lives in the coroutine frame; a reference to the
// caller's temporary would dangle after the first suspension. Each send is awaited before the next
// begins, which keeps the streams in list order.
asio::awaitable<void> answer_ok_then_send(quic::Connection& c, std::vector<std::string> streams) {
  co_await answer_ok(c);
  for (auto& content : streams) {
    co_await testing::send_stream(c, std::move(content));
  }
}

// Serves one connection only: a second call to set_value on the same promise would throw. The line
// is published before the first stream is sent, so a test that has seen any of the streams can
// read it without waiting. The promise is borrowed and must outlive the script.
asio::awaitable<void> record_auth_then_send(quic::Connection& c, std::promise<std::string>& line,
                                            std::vector<std::string> streams) {
  line.set_value(co_await testing::answer_auth(c, "{\"status\":\"ok\"}\n"));
  for (auto& content : streams) {
    co_await testing::send_stream(c, std::move(content));
  }
}

// Ends `count` streams without writing a byte on them, then sends END as a marker. If a stream
// cannot be opened the script stops early and END never arrives, which the test sees as a timeout.
asio::awaitable<void> reset_streams_before_data(quic::Connection& c, int count) {
  co_await answer_ok(c);
  for (int i = 0; i < count; ++i) {
    auto stream = co_await c.open_stream(quic::StreamDirection::Unidirectional);
    if (!stream) {
      co_return;
    }
    c.reset_stream(*stream, 1);
    c.release_stream(*stream);
  }
  co_await testing::send_stream(c, testing::framed(update("END", 1)));
}

asio::awaitable<void> do_nothing(quic::Connection&) {
  co_return;
}

TEST(QuicFeed, AppliesOneMessagePerStreamAndDropsOnlyBadStreams) {
  Fixture f;
  std::promise<std::string> auth_line;
  // The bad entries sit between good ones, so a stream that wrongly ended the connection would
  // also lose the updates behind it. ORD is sent twice, with 1 and then 2: the final price shows
  // which was applied last. BIG is exactly at the size limit and HUGE one byte past it.
  std::vector<std::string> streams = {
      testing::framed(update("ORD", 1)),
      testing::framed(""),
      testing::framed(update("ORD", 2)),
      std::string(2, '\0'),  // cut short inside the length
      testing::framed(update("TRAIL", 1)) + "bytes after the message",
      testing::framed("\xff\xfe not UTF-8"),
      testing::framed(update("BIG", 1, MAX_FEED_MESSAGE)),
      testing::framed(update("HUGE", 1, MAX_FEED_MESSAGE + 1)),
  };
  // Far more streams than the 100 the client allows at once.
  for (int i = 0; i < 250; ++i) {
    streams.push_back(testing::framed(update("N" + std::to_string(i), i)));
  }
  // Sent last as a marker: with messages applied in stream order, a row for END means that every
  // earlier stream has been dealt with, so the checks for missing rows do not race with the feed.
  streams.push_back(testing::framed(update("END", 1)));
  QuicTestServer server({.certificate = f.loopback_certificate()}, [&](quic::Connection& c) {
    return record_auth_then_send(c, auth_line, streams);
  });
  // Named locals declared before the runtime, so that whatever the attempt borrows from them is
  // still there while it runs.
  const std::string url = server.url(), key = "secret";
  ClientRuntime client;
  auto attempt =
      asio::co_spawn(client.io(), quic_attempt(url, key, f.sink, f.roots), asio::use_future);

  ASSERT_TRUE(eventually([&] { return last_price(f.state, "END").has_value(); }));
  EXPECT_EQ(auth_line.get_future().get(), R"({"action":"auth","api_key":"secret"})");
  EXPECT_TRUE(is_connected(f.state));
  EXPECT_EQ(last_price(f.state, "ORD"), 2.0);  // stream order
  EXPECT_TRUE(last_price(f.state, "TRAIL").has_value());
  EXPECT_TRUE(last_price(f.state, "BIG").has_value());
  EXPECT_FALSE(last_price(f.state, "HUGE").has_value());
  EXPECT_EQ(last_price(f.state, "N249"), 249.0);
  // ORD, TRAIL, BIG and END make 4 rows and N0 to N249 another 250. The empty message, the cut
  // length, the invalid text and HUGE must add none.
  EXPECT_EQ(f.state->lock()->rows.size(), 254u);

  // The attempt lasts as long as its connection, so the server has to end it before the result can
  // be read. The code and reason given here come back in the expected error text.
  server.close_all(7, "maintenance");
  ASSERT_EQ(attempt.wait_for(DEADLINE), std::future_status::ready);
  EXPECT_EQ(attempt.get(),
            "QUIC uni stream error: connection closed by peer: application error 0x7 "
            "(maintenance)");
}

// 150 reset streams and the END stream exceed the 100 the client allows at once. The server can
// reach END only if streams that never carried data also give their credit back.
TEST(QuicFeed, StreamsResetBeforeAnyDataReturnTheirCredit) {
  Fixture f;
  QuicTestServer server({.certificate = f.loopback_certificate()},
                        [](quic::Connection& c) { return reset_streams_before_data(c, 150); });
  const std::string url = server.url(), key;
  ClientRuntime client;
  auto attempt =
      asio::co_spawn(client.io(), quic_attempt(url, key, f.sink, f.roots), asio::use_future);
  // A plain expectation, so the server still closes the connection and the attempt can end when
  // END does not arrive.
  EXPECT_TRUE(eventually([&] { return last_price(f.state, "END").has_value(); }));
  server.close_all(0, "bye");
  EXPECT_EQ(attempt.wait_for(DEADLINE), std::future_status::ready);
}

TEST(QuicFeed, JudgesTheReplyLine) {
  struct Case {
    const char* name;
    std::string reply;
    bool finish_after_reply;
    const char* error;  // nullptr: accepted
  };
  // The quoted ok takes 4 bytes, so MAX_REPLY_LINE - 4 spaces bring the line to exactly the limit,
  // with the line feed not counted.
  const std::string ok_padded = "\"ok\"" + std::string(MAX_REPLY_LINE - 4, ' ') + "\n";
  // Acceptance depends on the quoted "ok" appearing anywhere in the line, which is why
  // {"ok":false} passes and a bare ok does not. The oversized reply has no line feed and leaves
  // the stream open, so the client must give up on length alone. The invalid UTF-8 reply does
  // contain a quoted ok, which shows that the encoding check decides first.
  const Case cases[] = {
      {"plain ok", "{\"status\":\"ok\"}\n", false, nullptr},
      {"ok anywhere", "{\"ok\":false}\n", false, nullptr},
      {"ok ending in CR LF", "{\"status\":\"ok\"}\r\n", false, nullptr},
      {"exactly the longest line", ok_padded, false, nullptr},
      {"one byte too long", std::string(MAX_REPLY_LINE + 1, 'x'), false, "Response too large"},
      {"ok without quotes", "ok\n", false, "QUIC auth failed: ok"},
      {"carriage return kept", "denied\r\n", false, "QUIC auth failed: denied\r"},
      {"refusal", "{\"status\":\"error\",\"error\":\"invalid api key\"}\n", false,
       "QUIC auth failed: {\"status\":\"error\",\"error\":\"invalid api key\"}"},
      {"stream ends before the line feed", "{\"status\":\"ok\"}", true,
       "read_line failed: stream finished early"},
      {"not UTF-8", "\xff\"ok\"\n", false, "the reply line is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, since a connected flag left by an accepted reply would spoil the check
    // after a refused one.
    Fixture f;
    QuicTestServer server({.certificate = f.loopback_certificate()}, [&](quic::Connection& conn) {
      return answer(conn, c.reply, c.finish_after_reply);
    });
    const std::string url = server.url(), key = "k";
    ClientRuntime client;
    auto attempt =
        asio::co_spawn(client.io(), quic_attempt(url, key, f.sink, f.roots), asio::use_future);
    // An accepted attempt would go on waiting for streams, so the server closes it once the client
    // reports being connected. A refused one has to end by itself, without any close from here.
    if (c.error == nullptr) {
      ASSERT_TRUE(eventually([&] { return is_connected(f.state); }));
      server.close_all(0, "bye");
    }
    ASSERT_EQ(attempt.wait_for(DEADLINE), std::future_status::ready);
    const std::string error = attempt.get();
    if (c.error == nullptr) {
      EXPECT_TRUE(error.starts_with("QUIC uni stream error: ")) << error;
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(is_connected(f.state));
    }
  }
}

TEST(QuicFeed, RefusedKeyClosesWithAuthFailedAndRetriesAfterThePause) {
  Fixture f;
  QuicTestServer server({.certificate = f.loopback_certificate()}, [](quic::Connection& c) {
    return answer(c, "{\"status\":\"error\",\"error\":\"invalid api key\"}\n", false);
  });
  const std::string url = server.url();
  ClientRuntime client;
  asio::co_spawn(client.io(),
                 run_quic_feed(url, "wrong", market_state_sink(f.state), f.roots, 200ms),
                 asio::detached);

  // Accumulates over all polls, so a connected state seen at any of them is remembered even if it
  // is gone by the time the second close arrives.
  bool ever_connected = false;
  ASSERT_TRUE(eventually([&] {
    ever_connected |= is_connected(f.state);
    return server.closes_received().size() >= 2;  // a second attempt came
  }));
  EXPECT_FALSE(ever_connected);
  const auto close = server.closes_received().front();
  EXPECT_EQ(close.kind, quic::ConnectionClose::Kind::Application);
  EXPECT_EQ(close.code, 0u);
  EXPECT_EQ(close.reason, "auth-failed");
}

TEST(QuicFeed, SilentServerEndsTheConnectionAtTheIdleTimeout) {
  Fixture f;
  // The script sends nothing after its reply, so only the client's 1 s idle timeout can end the
  // attempt within the deadline.
  QuicTestServer server({.certificate = f.loopback_certificate()}, answer_ok);
  const std::string url = server.url(), key;
  ClientRuntime client;
  auto attempt = asio::co_spawn(
      client.io(), quic_attempt(url, key, f.sink, f.roots, {.idle_timeout = 1s}), asio::use_future);
  ASSERT_EQ(attempt.wait_for(DEADLINE), std::future_status::ready);
  EXPECT_TRUE(is_connected(f.state));  // it was up until the silence; the loop resets it
  EXPECT_EQ(attempt.get(),
            "QUIC uni stream error: connection timed out: the peer was silent for the idle "
            "timeout");
}

TEST(QuicFeed, RefusesServersItCannotTrust) {
  struct Case {
    const char* name;
    // A function rather than a finished certificate, because the issuing CA belongs to the fixture
    // that each case creates for itself.
    std::function<TestCertificate(TestCa&)> certificate;
    std::string alpn;
    const char* error_part;
  };
  // Each case has one thing wrong. The first four present an unsuitable certificate with the right
  // protocol; the last has a valid certificate, so only the protocol can be the cause of the
  // failure.
  const Case cases[] = {
      {"self-signed",
       [](TestCa&) { return make_self_signed_certificate(for_addresses({"127.0.0.1"})); },
       std::string(SCANNER_ALPN), "TLS handshake failed: alert 42"},
      {"certificate for another name",
       [](TestCa& ca) { return ca.issue(for_names({"feed.example"})); }, std::string(SCANNER_ALPN),
       "TLS handshake failed: alert 42"},
      {"certificate for another address",
       [](TestCa& ca) { return ca.issue(for_addresses({"127.0.0.2"})); }, std::string(SCANNER_ALPN),
       "TLS handshake failed: alert 42"},
      {"expired", [](TestCa& ca) { return ca.issue(for_addresses({"127.0.0.1"}, true)); },
       std::string(SCANNER_ALPN), "TLS handshake failed: alert"},
      {"other application protocol",
       [](TestCa& ca) { return ca.issue(for_addresses({"127.0.0.1"})); }, "other-protocol",
       "connection closed by peer: transport error 0x178"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    QuicTestServer server({.certificate = c.certificate(f.ca), .alpn = c.alpn}, do_nothing);
    const std::string url = server.url(), key;
    ClientRuntime client;
    auto attempt =
        asio::co_spawn(client.io(), quic_attempt(url, key, f.sink, f.roots), asio::use_future);
    ASSERT_EQ(attempt.wait_for(DEADLINE), std::future_status::ready);
    const std::string error = attempt.get();
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    EXPECT_EQ(server.connections_accepted(), 0);
    EXPECT_FALSE(is_connected(f.state));
  }
}

TEST(QuicFeed, ReachesAnIpv6Server) {
  Fixture f;
  QuicTestServer server({.certificate = f.ca.issue(for_addresses({"::1"})), .address = "::1"},
                        [](quic::Connection& c) {
                          return answer_ok_then_send(c, {testing::framed(update("V6", 6))});
                        });
  // An empty URL is how the server reports that it could not listen on ::1. The check comes before
  // the client starts, so such a machine skips the test instead of waiting for the deadline.
  if (server.url().empty()) {
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  const std::string url = server.url(), key;
  ClientRuntime client;
  auto attempt =
      asio::co_spawn(client.io(), quic_attempt(url, key, f.sink, f.roots), asio::use_future);
  EXPECT_TRUE(eventually([&] { return last_price(f.state, "V6").has_value(); }));
  server.close_all(0, "bye");
  EXPECT_EQ(attempt.wait_for(DEADLINE), std::future_status::ready);
}

TEST(QuicFeed, AnExceptionEndsOnlyTheAttemptAndTheNextFollowsThePause) {
  Fixture f;
  std::atomic<int> connections = 0;
  QuicTestServer server({.certificate = f.loopback_certificate()}, [&](quic::Connection& c) {
    // The post-increment makes this true for the first connection only: that one gets "boom", and
    // later ones get a valid update for A. The counter is atomic because scripts run outside the
    // test's thread.
    const bool first = connections++ == 0;
    return answer_ok_then_send(c, {testing::framed(first ? "boom" : update("A", 2))});
  });
  const std::string url = server.url();
  ThrowingSink thrower(f.state);
  ClientRuntime client;
  asio::co_spawn(client.io(), run_quic_feed(url, "k", thrower.sink(), f.roots, 200ms),
                 asio::detached);

  ASSERT_TRUE(eventually([&] { return last_price(f.state, "A") == 2.0; }));
  EXPECT_EQ(server.connections_accepted(), 2);
  // Up, down when the exception ended the attempt, then up again.
  const auto changes = thrower.connection_changes();
  // Must stop the test when it fails: the next check builds a range of four elements, which would
  // run past the end of a shorter list. The leading false in the expected list is reported before
  // the first connection comes up.
  ASSERT_GE(changes.size(), 4u);
  EXPECT_EQ(std::vector<bool>(changes.begin(), changes.begin() + 4),
            (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(changes.back());
}

TEST(QuicFeed, CancellingThePauseEndsTheTask) {
  Fixture f;
  ClientRuntime client;
  // The task and the emit below share this strand, because a cancellation signal must not be
  // emitted while the coroutine it targets is running on another thread.
  auto strand = asio::make_strand(client.io());
  asio::cancellation_signal cancel;
  auto task = asio::co_spawn(
      strand, run_quic_feed("no URL at all", "", market_state_sink(f.state), f.roots, 1h),
      asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  std::this_thread::sleep_for(200ms);  // the attempt fails at once: now it pauses
  asio::post(strand, [&cancel] { cancel.emit(asio::cancellation_type::terminal); });
  ASSERT_EQ(task.wait_for(DEADLINE), std::future_status::ready);
  // get() rethrows whatever exception ended the coroutine, so this tells a normal return from a
  // cancellation error that escaped the loop.
  EXPECT_NO_THROW(task.get());  // ended by the loop itself, not by an exception
}

}  // namespace
}  // namespace scanner
