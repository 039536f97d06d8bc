/*
 * Checks from tables how a feed URL gets its key, how it is split into what a connection needs,
 * and which transport a setting selects. The builder encodes nothing; it is the parser that
 * refuses a URL with a space or a fragment in it.
 */
#include "transport/ws_url.hpp"

#include <gtest/gtest.h>

#include "transport/feed_transport.hpp"

namespace scanner {
namespace {

TEST(BuildWsUrl, AppendsTheKeyVerbatim) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> key;
    std::string expected;
  };
  const Case cases[] = {
      {"no key", "wss://feed/api/ws/scanner", std::nullopt, "wss://feed/api/ws/scanner"},
      {"no query", "wss://feed/api/ws/scanner", "k1", "wss://feed/api/ws/scanner?api_key=k1"},
      {"query", "ws://h/feed?x=1", "k1", "ws://h/feed?x=1&api_key=k1"},
      {"question mark anywhere", "ws://h/a?", "k", "ws://h/a?&api_key=k"},
      {"key not encoded", "ws://h/", "a&b #c", "ws://h/?api_key=a&b #c"},
      {"existing key kept", "ws://h/?api_key=old", "new", "ws://h/?api_key=old&api_key=new"},
      {"empty key", "ws://h/", "", "ws://h/?api_key="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_ws_url(c.url, c.key), c.expected);
  }
}

TEST(ParseWsUrl, SplitsSchemeHostPortAndTarget) {
  struct Case {
    const char* name;
    std::string url;
    WsUrl expected;
  };
  // The third value is true for an IP address, not for an explicit port: "[::1]" has it with the
  // default port 80. The host loses its brackets, but the fifth value keeps them, and carries a
  // port only where the URL gave one. A missing path becomes "/", also in front of a query.
  const Case cases[] = {
      {"ws default port",
       "ws://feed.example/api/ws/scanner?api_key=k",
       {false, "feed.example", false, "80", "feed.example", "/api/ws/scanner?api_key=k"}},
      {"wss default port",
       "wss://feed.example/x",
       {true, "feed.example", false, "443", "feed.example", "/x"}},
      {"explicit port",
       "ws://127.0.0.1:9001/a",
       {false, "127.0.0.1", true, "9001", "127.0.0.1:9001", "/a"}},
      {"IPv6 literal", "wss://[::1]:8443/a?b", {true, "::1", true, "8443", "[::1]:8443", "/a?b"}},
      {"IPv6 without port", "ws://[::1]", {false, "::1", true, "80", "[::1]", "/"}},
      {"query without path", "ws://h?api_key=k", {false, "h", false, "80", "h", "/?api_key=k"}},
      {"scheme case", "WSS://h/", {true, "h", false, "443", "h", "/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_ws_url(c.url);
    // On failure this leaves the test, so the dereference below is reached only with a value.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ParseWsUrl, RefusesWhatCannotBeConnected) {
  // Ports 0 and 65536 lie just outside the valid range 1 to 65535.
  const char* urls[] = {
      "http://h/",           "h/path",       "ws:///path",  "ws://h:0/",          "ws://h:65536/",
      "ws://h:80x/",         "ws://h:/",     "ws://[::1/",  "ws://[nope]/",       "ws://u@h/",
      "ws://h/?api_key=a b", "ws://h/#frag", "ws://h/\x01", "ws://h/caf\xc3\xa9",
  };
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(parse_ws_url(url));
  }
}

TEST(SelectFeedTransport, OnlyExactlyQuicSelectsQuic) {
  EXPECT_EQ(select_feed_transport("quic"), FeedTransport::Quic);
  // Case is not folded and spaces are not trimmed; unknown or empty settings fall back to
  // WebSocket.
  for (const char* other : {"ws", "Quic", "QUIC", "quic ", " quic", "udp", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(select_feed_transport(other), FeedTransport::WebSocket);
  }
}

}  // namespace
}  // namespace scanner
