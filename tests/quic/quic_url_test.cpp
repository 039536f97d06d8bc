#include "transport/quic_url.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>

namespace scanner {
namespace {

namespace ip = boost::asio::ip;
using TargetResult = Expected<QuicTarget, std::string>;

// Holds `url` as a view and `result` by reference, so both must outlive the coroutine; the caller
// below keeps them until run() has returned.
boost::asio::awaitable<void> parse_into(std::string_view url, std::optional<TargetResult>& result) {
  result.emplace(co_await parse_quic_url(url));
}

TargetResult parse_and_resolve(std::string_view url) {
  boost::asio::io_context io;
  std::optional<TargetResult> result;
  boost::asio::co_spawn(io, parse_into(url, result), boost::asio::detached);
  // Returns once the coroutine has ended, since the context has no other work; only then is
  // `result` filled.
  io.run();
  return std::move(*result);
}

TEST(ParseQuicAddress, SplitsLiteralsAndHostsWithoutResolving) {
  struct Case {
    const char* name;
    const char* url;
    QuicAddress expected;
  };
  const Case cases[] = {
      {"IPv4 literal", "quic://127.0.0.1:4433", {ip::make_address("127.0.0.1"), "127.0.0.1", 4433}},
      {"IPv6 literal", "quic://[::1]:4433", {ip::make_address("::1"), "::1", 4433}},
      {"IPv6 literal in canonical form",
       "quic://[0:0::0001]:9",
       {ip::make_address("::1"), "::1", 9}},
      {"host and port", "quic://localhost:4433", {std::nullopt, "localhost", 4433}},
      {"host kept as written", "quic://Feed.Example.com:1", {std::nullopt, "Feed.Example.com", 1}},
      {"plus before the port", "quic://127.0.0.1:+80", {std::nullopt, "127.0.0.1", 80}},
      {"split at the last colon", "quic://a:b:7", {std::nullopt, "a:b", 7}},
      {"port zero", "quic://h:0", {std::nullopt, "h", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_quic_address(c.url);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ParseQuicAddress, NamesWhatIsWrong) {
  struct Case {
    const char* name;
    const char* url;
    const char* error;
  };
  // Messages are compared whole, so their wording is fixed here. A bad port is quoted as all the
  // text after the colon, path included, and 65536 is one past the largest port.
  const Case cases[] = {
      {"wrong scheme", "https://127.0.0.1:4433", "QUIC URL must start with quic://"},
      {"scheme is case-sensitive", "QUIC://127.0.0.1:4433", "QUIC URL must start with quic://"},
      {"no port", "quic://127.0.0.1", "QUIC URL must include port: 127.0.0.1"},
      {"empty port",
       "quic://localhost:", "Invalid port '': cannot parse integer from empty string"},
      {"port too large", "quic://localhost:65536",
       "Invalid port '65536': number too large to fit in target type"},
      {"negative port", "quic://localhost:-1", "Invalid port '-1': invalid digit found in string"},
      {"lone plus", "quic://localhost:+", "Invalid port '+': invalid digit found in string"},
      {"path after the port", "quic://localhost:4433/path",
       "Invalid port '4433/path': invalid digit found in string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_quic_address(c.url);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(ParseQuicUrl, ResolvesHostsAndKeepsLiterals) {
  const auto literal = parse_and_resolve("quic://[::1]:4433");
  ASSERT_TRUE(literal) << literal.error();
  EXPECT_EQ(literal->remote, ip::udp::endpoint(ip::make_address("::1"), 4433));
  EXPECT_EQ(literal->server_name, "::1");

  const auto host = parse_and_resolve("quic://localhost:4433");
  ASSERT_TRUE(host) << host.error();
  EXPECT_TRUE(host->remote.address().is_loopback());  // ::1 comes first on some hosts
  EXPECT_EQ(host->remote.port(), 4433);
  EXPECT_EQ(host->server_name, "localhost");

  // A split that fails ends the coroutine with the same message the plain call gives.
  const auto bad = parse_and_resolve("quic://localhost");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "QUIC URL must include port: localhost");
}

}  // namespace
}  // namespace scanner
