#include "app/feed_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <utility>

#include "transport/feed_sink.hpp"
#include "transport/feed_transport.hpp"
#include "transport/quic_feed.hpp"
#include "transport/ws_feed.hpp"
#include "transport/ws_url.hpp"

namespace scanner {

void start_feed_task(const boost::asio::any_io_executor& executor, const Args& args,
                     SharedMarketState state, const RootCertificates& roots) {
  switch (select_feed_transport(args.protocol)) {
    case FeedTransport::Quic:
      boost::asio::co_spawn(executor,
                            run_quic_feed(args.quic_url, args.api_key.value_or(""),
                                          market_state_sink(std::move(state)), roots),
                            boost::asio::detached);
      return;
    case FeedTransport::WebSocket:
      boost::asio::co_spawn(executor,
                            run_ws_feed(build_ws_url(args.url, args.api_key),
                                        market_state_sink(std::move(state)), roots),
                            boost::asio::detached);
      return;
  }
}

}  // namespace scanner
