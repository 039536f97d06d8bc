#pragma once
// The WebSocket attempt's step reports, made from what Asio and Beast hand back.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/system/error_code.hpp>

#include "transport/attempt_report.hpp"
#include "transport/ws_url.hpp"

namespace scanner {

StepReport ws_url_report(const WsUrl& url);

StepReport ws_lookup_report(const boost::system::error_code& error,
                            const boost::asio::ip::tcp::resolver::results_type& addresses);

// One address tried: connected, or the system's reason.
StepReport ws_connect_report(const boost::asio::ip::tcp::endpoint& address,
                             const boost::system::error_code& error);

// The reply to the opening handshake: its status line, and for a refusal the
// start of its body.
StepReport ws_reply_report(const boost::beast::websocket::response_type& reply,
                           const boost::system::error_code& error);

// Why reading ended: the server's close frame, or the error.
StepReport ws_end_report(const boost::beast::websocket::close_reason& close,
                         const boost::system::error_code& error);

}  // namespace scanner
