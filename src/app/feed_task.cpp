#include "app/feed_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "transport/feed_sink.hpp"
#include "transport/feed_transport.hpp"
#include "transport/quic_feed.hpp"
#include "transport/ws_feed.hpp"
#include "transport/ws_url.hpp"

namespace scanner {

namespace {

// Only a wss:// feed does TLS: any other leaves the roots unparsed, as they are
// a fifth of the program's memory (a URL that does not parse fails every
// attempt before TLS).
const RootCertificates& roots_for_ws(std::string_view url, RootsSource roots) {
  static const RootCertificates none;
  const auto parsed = parse_ws_url(url);
  return parsed && parsed->secure ? roots() : none;
}

}  // namespace

void start_feed_task(const boost::asio::any_io_executor& executor, const Args& args,
                     SharedMarketState state, RootsSource roots) {
  switch (select_feed_transport(args.protocol)) {
    case FeedTransport::Quic:
      boost::asio::co_spawn(executor,
                            run_quic_feed(args.quic_url, args.api_key.value_or(""),
                                          market_state_sink(std::move(state)), roots()),
                            boost::asio::detached);
      return;
    case FeedTransport::WebSocket: {
      std::string url = build_ws_url(args.url, args.api_key);
      const RootCertificates& trusted = roots_for_ws(url, roots);
      boost::asio::co_spawn(
          executor, run_ws_feed(std::move(url), market_state_sink(std::move(state)), trusted),
          boost::asio::detached);
      return;
    }
  }
}

}  // namespace scanner
