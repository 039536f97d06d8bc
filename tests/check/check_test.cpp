// scanner-sim check against loopback peers: each case asserts the exit status,
// the step named as failing with its reason, and that the key never shows.
#include "sim/check.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "feed/ws_message.hpp"
#include "quic/quic_test_server.hpp"
#include "sim/check_output.hpp"
#include "support/feed_runner.hpp"
#include "support/test_ca.hpp"
#include "transport/raw_ws_server.hpp"
#include "transport/ws_test_server.hpp"

namespace scanner::sim {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::QuicTestServer;

// Both plans carry this key and one peer sends it back, so finding it in the output at all means
// it leaked.
constexpr std::string_view KEY = "s3cret-key-42";

std::string snapshot() {
  return feed_message("snapshot", {feed_row("AAPL", 1.5)});
}

// A peer a case runs against, and the plan that reaches it.
struct Peer {
  // A `shared_ptr<void>` still destroys the real type it was made from, so one field can own any
  // kind of server. Null when the case needs none.
  std::shared_ptr<void> server;  // whatever serves, stopped when the case ends
  CheckPlan plan;
};

struct Case {
  std::string name;
  // Called anew for each run, so that no run meets a server whose script is already used up.
  std::function<Peer(TestCa&)> peer;
  int status;
  std::vector<std::string> expected;  // texts the output must hold, verdict first
  std::vector<std::string> forbidden = {};
};

CheckPlan ws_plan(std::string url) {
  return {.url = std::move(url), .api_key = std::string(KEY), .timeout = 10s};
}

CheckPlan quic_plan(std::string url) {
  return {
      .api_key = std::string(KEY), .protocol = "quic", .quic_url = std::move(url), .timeout = 10s};
}

// `host` goes into the URL only: a name the certificate lacks makes the name check fail while TCP
// still connects.
Peer scripted_ws(std::vector<ConnectionScript> scripts, std::optional<TestCertificate> tls,
                 std::string host = "127.0.0.1") {
  auto server = std::make_shared<ScriptedWsServer>(std::move(scripts), std::move(tls));
  // Moving from an `optional` leaves it engaged, so `tls` still tells here whether the server has
  // a certificate.
  const auto url = std::string(tls ? "wss://" : "ws://") + host + ":" +
                   std::to_string(server->port()) + "/api/ws/scanner";
  return {server, ws_plan(url)};
}

// `ca` issues the server's certificate, so a CA other than the test's own gives an unknown issuer.
// An `alpn` the client does not offer ends the handshake with TLS alert 120, which QUIC carries as
// 0x100 + 120 = 0x178.
Peer quic_peer(TestCa& ca, std::string alpn, testing::ServerScript script) {
  auto server = std::make_shared<QuicTestServer>(
      testing::QuicServerOptions{.certificate = ca.issue({.ip_addresses = {"127.0.0.1"}}),
                                 .alpn = std::move(alpn)},
      std::move(script));
  return {server, quic_plan(server->url())};
}

// QUIC server scripts: named coroutines, since GCC 12 mishandles coroutine lambdas.
asio::awaitable<void> say_nothing(quic::Connection&) {
  // Needed to make the function a coroutine, as it awaits nothing.
  co_return;
}

asio::awaitable<void> refuse_authentication(quic::Connection& c) {
  // The reply holds no "ok", which is the reason the check is expected to give.
  co_await testing::answer_auth(c, "{\"status\":\"denied\"}\n");
}

asio::awaitable<void> accept_and_send_a_snapshot(quic::Connection& c) {
  co_await testing::answer_auth(c, "{\"status\":\"ok\"}\n");
  co_await testing::send_stream(c, testing::framed(snapshot()));
}

// A port that nobody listens on: bound for a moment, then given back.
unsigned short closed_port() {
  asio::io_context io;
  // Port 0 lets the system pick a free port; the acceptor closes on return, so a later connection
  // is refused.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// Completes TCP handshakes (the kernel does, from the backlog) and never says a word.
struct SilentListener {
  // Declared before the acceptor, which is built on it and must be destroyed first. It is never
  // run, so nothing is accepted.
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
};

// Takes datagrams and answers none, as behind a firewall that drops UDP.
struct SilentUdpPort {
  asio::io_context io;
  // Bound so that datagrams are swallowed: a port without a socket would draw an ICMP error, not
  // silence.
  asio::ip::udp::socket socket{io, {asio::ip::make_address("127.0.0.1"), 0}};
};

const std::vector<Case>& cases() {
  // Built once, on the first call. It holds functions that make peers, so no server starts until a
  // case runs.
  static const std::vector<Case> table = {
      {"closed port",
       [](TestCa&) {
         return Peer{nullptr, ws_plan("ws://127.0.0.1:" + std::to_string(closed_port()) + "/feed")};
       },
       CHECK_FAILED,
       {"failed at tcp", "Connection refused"}},
      {"http URL",
       [](TestCa&) {
         return Peer{nullptr, ws_plan("http://127.0.0.1/feed")};
       },
       CHECK_FAILED,
       {"failed at url: unsupported scheme: http", "ws:// or wss://"}},
      {"malformed URL",
       [](TestCa&) {
         // The bracket opened before `::1` is never closed, so parsing fails before anything is
         // contacted.
         return Peer{nullptr, ws_plan("wss://[::1/feed")};
       },
       CHECK_FAILED,
       {"failed at url: unclosed IPv6 literal", "protocol ok    WebSocket\n"}},
      {"certificate from an authority the roots do not hold",
       [](TestCa&) {
         auto stranger = TestCa::create("some other CA");
         return scripted_ws({{}}, stranger.issue({.ip_addresses = {"127.0.0.1"}}));
       },
       CHECK_FAILED,
       {"failed at tls: certificate refused: unknown issuer", "issuer CN=some other CA"}},
      {"certificate for another name",
       [](TestCa& ca) {
         // Issued by the trusted CA, so only the name is wrong: the URL says `localhost`, the
         // certificate `other.example`.
         return scripted_ws({{}}, ca.issue({.dns_names = {"other.example"}}), "localhost");
       },
       CHECK_FAILED,
       {"failed at tls: certificate refused: name mismatch", "names DNS:other.example"}},
      {"expired certificate",
       [](TestCa& ca) {
         return scripted_ws({{}}, ca.issue({.ip_addresses = {"127.0.0.1"}, .expired = true}));
       },
       CHECK_FAILED,
       {"failed at tls: certificate refused: expired"}},
      {"401 reply",
       [](TestCa&) { return scripted_ws({{.reject = true}}, std::nullopt); },
       CHECK_FAILED,
       {"failed at reply: HTTP/1.1 401 Unauthorized", "the server refused the API key",
        "GET /api/ws/scanner?api_key=***"}},
      {"101 reply accepting an extension the client did not offer",
       [](TestCa&) {
         auto server =
             std::make_shared<RawWsServer>("Sec-WebSocket-Extensions: permessage-deflate\r\n", "");
         return Peer{server, ws_plan(server->url())};
       },
       CHECK_FAILED,
       {"failed at reply: HTTP/1.1 101 Switching Protocols; it accepts an extension the client "
        "did not offer"}},
      {"silent server",
       [](TestCa&) {
         auto listener = std::make_shared<SilentListener>();
         auto plan = ws_plan(
             "ws://127.0.0.1:" + std::to_string(listener->acceptor.local_endpoint().port()) + "/");
         // Short, to keep the test quick; the verdict prints it as 0.3 s.
         plan.timeout = 300ms;
         return Peer{listener, plan};
       },
       CHECK_FAILED,
       {"failed at timeout: no answer within 0.3 s, waiting for the reply"}},
      {"undecodable text, then a good message",
       [](TestCa& ca) {
         // The text is 33 bytes long, and the 27 before `nope` make byte 27, counted from 0, the
         // first that cannot be parsed. Both texts are numbered in the output, but the verdict
         // counts only the one that decodes.
         auto peer = scripted_ws(
             {{.steps = {{ServerStep::Kind::Text, R"({"type":"snapshot","data":[nope]})"},
                         {ServerStep::Kind::Text, snapshot()}}}},
             ca.issue({.ip_addresses = {"127.0.0.1"}}));
         peer.plan.messages = 2;
         return peer;
       },
       CHECK_OK,
       {"ok: received 1 feed message", "1: 33 bytes that do not decode",
        "malformed literal at byte 27: ...ype\":\"snapshot\",\"data\":[ >>> nope]}", "2: snapshot",
        "1 row", "verification: trusted", "names IP:127.0.0.1"}},
      {"escape sequences and the key from the server",
       [](TestCa&) {
         // The text would set a terminal's title and clear its screen, and the bytes C2 9B are
         // U+009B, a one-character form of ESC [. They must come out spelled as visible escapes,
         // the key as `***`; `forbidden` makes sure no raw byte gets through.
         return scripted_ws(
             {{.steps = {{ServerStep::Kind::Text, "\x1b]0;owned\x07\x1b[2J " + std::string(KEY)},
                         {ServerStep::Kind::Close, "\x1b[31mbye\xc2\x9b"}}}},
             std::nullopt);
       },
       CHECK_FAILED,
       {"failed at ended: the server closed the connection with code 1000, reason: "
        "\\x1b[31mbye\\u009b",
        "\\x1b]0;owned\\x07\\x1b[2J ***"},
       {"\x1b", "\xc2\x9b"}},
      {"QUIC server with another ALPN",
       [](TestCa& ca) { return quic_peer(ca, "another-protocol", say_nothing); },
       CHECK_FAILED,
       {"failed at tls: connection closed by peer: transport error 0x178, TLS alert 120",
        "the server does not speak quorvalin-scanner"}},
      {"QUIC certificate from an authority the roots do not hold",
       [](TestCa&) {
         auto stranger = TestCa::create("some other CA");
         return quic_peer(stranger, std::string(SCANNER_ALPN), say_nothing);
       },
       CHECK_FAILED,
       {"failed at tls: certificate refused: unknown issuer", "issuer CN=some other CA"}},
      {"QUIC server that never answers",
       [](TestCa&) {
         auto silent = std::make_shared<SilentUdpPort>();
         auto plan = quic_plan("quic://127.0.0.1:" +
                               std::to_string(silent->socket.local_endpoint().port()));
         plan.timeout = 300ms;
         return Peer{silent, plan};
       },
       CHECK_FAILED,
       {"failed at timeout: no answer within 0.3 s, waiting for the QUIC handshake"}},
      {"QUIC reply that is not the accepted one",
       [](TestCa& ca) { return quic_peer(ca, std::string(SCANNER_ALPN), refuse_authentication); },
       CHECK_FAILED,
       {"failed at reply: not the accepted reply (it holds no \"ok\")", "protocol ok    QUIC\n",
        R"({"status":"denied"})", R"({"action":"auth","api_key":"***"})",
        "ALPN quorvalin-scanner"}},
      {"QUIC feed",
       [](TestCa& ca) {
         auto peer = quic_peer(ca, std::string(SCANNER_ALPN), accept_and_send_a_snapshot);
         peer.plan.messages = 1;
         return peer;
       },
       CHECK_OK,
       {"ok: received 1 feed message", "1: snapshot", "accepted: {\"status\":\"ok\"}"}},
  };
  return table;
}

TEST(Check, NamesTheFailingStepAndItsReasonAndNeverTheKey) {
  auto ca = TestCa::create();
  // The client trusts this CA alone, so a certificate is accepted only if `ca` issued it.
  const auto roots = ca.roots();
  for (const auto& test : cases()) {
    SCOPED_TRACE(test.name);
    for (const bool json : {false, true}) {
      // Holds the server until the end of this pass, so it outlives the check.
      Peer peer = test.peer(ca);
      peer.plan.json = json;
      std::ostringstream out;
      EXPECT_EQ(check_feed_connection(peer.plan, roots, out), test.status);
      const std::string output = out.str();
      if (std::getenv("SHOW"))
        std::cout << output;
      SCOPED_TRACE(output);
      EXPECT_EQ(output.find(KEY), std::string::npos);
      if (json) {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
          EXPECT_TRUE(line.starts_with("{\"time\":") && line.ends_with("}")) << line;
        EXPECT_NE(output.find(R"("step":"verdict","ok":)" +
                              std::string(test.status == CHECK_OK ? "true" : "false")),
                  std::string::npos);
        // The expected texts are in the wording and quoting of the plain form, so JSON output is
        // not searched for them.
        continue;
      }
      for (const auto& text : test.expected)
        EXPECT_NE(output.find(text), std::string::npos) << "missing: " << text;
      for (const auto& text : test.forbidden)
        EXPECT_EQ(output.find(text), std::string::npos) << "present: " << text;
    }
  }
}

TEST(CheckOutput, RedactsTheKeyAndKeepsAnOffsetInPlace) {
  std::size_t offset = 14;  // the "x" after the second key
  EXPECT_EQ(redact("k=KEY&j=KEY, x", "KEY", &offset), "k=***&j=***, x");
  // `KEY` and `***` are equally long, so masking moves nothing.
  EXPECT_EQ(offset, 14u);
  offset = 9;  // inside the key: moved to its mask
  EXPECT_EQ(redact("abc LONGKEY def", "LONGKEY", &offset), "abc *** def");
  // The key starts at 4, and so does its mask.
  EXPECT_EQ(offset, 4u);
  offset = 15;
  EXPECT_EQ(redact("abc LONGKEY def", "LONGKEY", &offset), "abc *** def");
  // 15 is the end of the text. Seven characters became three, so the offset drops by 4 to 11.
  EXPECT_EQ(offset, 11u);
  // An empty key masks nothing, and the offset may be left out.
  EXPECT_EQ(redact("no key here", ""), "no key here");
}

}  // namespace
}  // namespace scanner::sim
