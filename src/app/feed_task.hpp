#pragma once
// Starting the one feed transport the settings select.

#include <boost/asio/any_io_executor.hpp>

#include "app/args.hpp"
#include "feed/market_state.hpp"
#include "transport/root_certificates.hpp"

namespace scanner {

// Where the roots a TLS feed trusts come from; what it returns must outlive the
// runtime.
using RootsSource = const RootCertificates& (*)();

// Starts the QUIC feed when `args.protocol` is exactly "quic", the WebSocket
// feed otherwise, detached on `executor` with its own handle to the state and
// trusting the roots of `roots`, which is asked only for a feed that uses TLS.
// Nothing is kept: the task runs until the runtime shuts down.
void start_feed_task(const boost::asio::any_io_executor& executor, const Args& args,
                     SharedMarketState state, RootsSource roots);

}  // namespace scanner
