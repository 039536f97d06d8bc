#pragma once
// The WebSocket stream type of the feed's connections, at either end.

#include <boost/beast/websocket/stream.hpp>

namespace scanner {

// Compression is never offered nor accepted, so the stream type leaves its
// code out of the build.
template <class Layer>
using WebSocket = boost::beast::websocket::stream<Layer, /*deflateSupported=*/false>;

}  // namespace scanner
