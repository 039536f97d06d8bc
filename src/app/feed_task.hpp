#pragma once
// Starting the one feed transport the settings select.

#include <boost/asio/any_io_executor.hpp>

#include "app/args.hpp"
#include "feed/market_state.hpp"
#include "transport/root_certificates.hpp"

namespace scanner {

// Starts the QUIC feed when `args.protocol` is exactly "quic", the WebSocket
// feed otherwise, detached on `executor` with its own handle to the state and
// trusting `roots`, which must outlive the runtime. Nothing is kept: the task
// runs until the runtime shuts down.
void start_feed_task(const boost::asio::any_io_executor& executor, const Args& args,
                     SharedMarketState state, const RootCertificates& roots);

}  // namespace scanner
