#include "transport/quic_url.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>

namespace scanner {
namespace {

using ParseResult = Expected<QuicTarget, std::string>;

boost::asio::awaitable<void> parse_into(std::string_view url, std::optional<ParseResult>& result) {
  result.emplace(co_await parse_quic_url(url));
}

ParseResult parse(std::string_view url) {
  boost::asio::io_context io;
  std::optional<ParseResult> result;
  boost::asio::co_spawn(io, parse_into(url, result), boost::asio::detached);
  io.run();
  return std::move(*result);
}

TEST(ParseQuicUrl, AddressesNamesAndErrors) {
  struct Case {
    const char* name;
    const char* url;
    const char* address;  // expected remote address ("" any loopback), nullptr for an error
    unsigned short port;
    const char* server_name_or_error;
  };
  const Case cases[] = {
      {"IPv4 literal", "quic://127.0.0.1:4433", "127.0.0.1", 4433, "127.0.0.1"},
      {"IPv6 literal", "quic://[::1]:4433", "::1", 4433, "::1"},
      {"IPv6 literal in canonical form", "quic://[0:0::0001]:9", "::1", 9, "::1"},
      {"host and port", "quic://localhost:4433", "", 4433, "localhost"},
      {"host with plus port", "quic://127.0.0.1:+80", "127.0.0.1", 80, "127.0.0.1"},
      {"wrong scheme", "https://127.0.0.1:4433", nullptr, 0, "QUIC URL must start with quic://"},
      {"scheme is case-sensitive", "QUIC://127.0.0.1:4433", nullptr, 0,
       "QUIC URL must start with quic://"},
      {"no port", "quic://127.0.0.1", nullptr, 0, "QUIC URL must include port: 127.0.0.1"},
      {"empty port", "quic://localhost:", nullptr, 0,
       "Invalid port '': cannot parse integer from empty string"},
      {"port too large", "quic://localhost:65536", nullptr, 0,
       "Invalid port '65536': number too large to fit in target type"},
      {"negative port", "quic://localhost:-1", nullptr, 0,
       "Invalid port '-1': invalid digit found in string"},
      {"path after the port", "quic://localhost:4433/path", nullptr, 0,
       "Invalid port '4433/path': invalid digit found in string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = parse(c.url);
    if (c.address == nullptr) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.server_name_or_error);
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error();
    if (*c.address == '\0') {
      EXPECT_TRUE(result->remote.address().is_loopback());  // ::1 comes first on some hosts
    } else {
      EXPECT_EQ(result->remote.address().to_string(), c.address);
    }
    EXPECT_EQ(result->remote.port(), c.port);
    EXPECT_EQ(result->server_name, c.server_name_or_error);
  }
}

}  // namespace
}  // namespace scanner
