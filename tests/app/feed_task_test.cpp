#include "app/feed_task.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <string>

namespace scanner {
namespace {

int roots_asked = 0;

const RootCertificates& counted_roots() {
  static const RootCertificates none;
  ++roots_asked;
  return none;
}

// The roots are parsed only for a feed that does TLS: a plain feed keeps the
// memory they take.
TEST(FeedTask, AsksForTheRootsOnlyForAFeedOverTls) {
  struct Case {
    std::string protocol;
    std::string url;
    int expected;
  };
  const Case cases[] = {
      {"ws", "ws://127.0.0.1:9/api/ws/scanner", 0},   {"ws", "wss://127.0.0.1:9/api/ws/scanner", 1},
      {"ws", "WSS://feed.example/api/ws/scanner", 1}, {"ws", "http://127.0.0.1:9/", 0},
      {"quic", "ws://127.0.0.1:9/api/ws/scanner", 1},
  };
  for (const auto& c : cases) {
    roots_asked = 0;
    Args args;
    args.protocol = c.protocol;
    args.url = c.url;
    args.api_key = "key";
    {
      // Never run: the task is started and destroyed with its context.
      boost::asio::io_context context;
      start_feed_task(context.get_executor(), args, make_shared_market_state(10), &counted_roots);
    }
    EXPECT_EQ(roots_asked, c.expected) << c.protocol << " " << c.url;
  }
}

}  // namespace
}  // namespace scanner
