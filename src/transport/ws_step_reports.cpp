/*
 * Turns what each step of a WebSocket connection attempt produced into a StepReport with readable
 * text. The functions share no state: each builds its report from its arguments alone. Failures
 * arrive as error codes and leave as a false `ok` plus a message.
 */
#include "transport/ws_step_reports.hpp"

#include <boost/beast/websocket/error.hpp>
#include <string>

namespace scanner {

namespace {

namespace websocket = boost::beast::websocket;

// Enough of a refusal's body to say why, not a whole page.
constexpr std::size_t BODY_EXCERPT = 200;

// The brackets keep an IPv6 address's own colons apart from the one before the port: ::1 with port
// 443 gives [::1]:443.
std::string address_text(const boost::asio::ip::tcp::endpoint& address) {
  const auto ip = address.address();
  return (ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string()) + ":" +
         std::to_string(address.port());
}

}  // namespace

StepReport ws_url_report(const WsUrl& url) {
  return {.step = AttemptStep::Url,
          .text = std::string("scheme ") + (url.secure ? "wss" : "ws") + ", host " + url.host +
                  ", port " + url.port + ", target " + url.target};
}

StepReport ws_lookup_report(const boost::system::error_code& error,
                            const boost::asio::ip::tcp::resolver::results_type& addresses) {
  if (error)
    return {.step = AttemptStep::Lookup, .ok = false, .text = error.message()};
  // A lookup can succeed and still yield nothing to connect to, so an empty result counts as a
  // failure of its own.
  if (addresses.empty())
    return {.step = AttemptStep::Lookup, .ok = false, .text = "no address found"};
  StepReport report{.step = AttemptStep::Lookup};
  for (const auto& entry : addresses)
    report.addresses.push_back(entry.endpoint().address().to_string());
  report.text = std::to_string(report.addresses.size()) +
                (report.addresses.size() == 1 ? " address" : " addresses");
  return report;
}

StepReport ws_connect_report(const boost::asio::ip::tcp::endpoint& address,
                             const boost::system::error_code& error) {
  return {.step = AttemptStep::Connect,
          .ok = !error,
          .text = address_text(address) + (error ? ": " + error.message() : ": connected")};
}

StepReport ws_reply_report(const websocket::response_type& reply,
                           const boost::system::error_code& error) {
  const unsigned status = reply.result_int();
  // With no status there is no status line to show, so the error is the only explanation left.
  if (status == 0) {
    return {.step = AttemptStep::Reply, .ok = false, .text = "no HTTP reply: " + error.message()};
  }
  // The version is one number, major times ten plus minor: 11 prints as 1.1.
  std::string text = "HTTP/" + std::to_string(reply.version() / 10) + "." +
                     std::to_string(reply.version() % 10) + " " + std::to_string(status) + " " +
                     std::string(reply.reason());
  // For a refusal such as 403, the status line and body say why, so the error's own message is
  // left out.
  if (error && !reply.body().empty()) {
    text += "; body: " + reply.body().substr(0, BODY_EXCERPT);
  }
  if (error && status == 101) {
    text += "; " + error.message();  // an upgrade that broke the protocol's rules
  }
  return {.step = AttemptStep::Reply, .ok = !error, .text = std::move(text), .status = status};
}

StepReport ws_end_report(const websocket::close_reason& close,
                         const boost::system::error_code& error) {
  // Only this error means that a close frame arrived, so `close` is read only past this check.
  // Either way `ok` is false, even for a normal closure with code 1000.
  if (error != websocket::error::closed) {
    return {.step = AttemptStep::Ended, .ok = false, .text = error.message()};
  }
  std::string text = "the server closed the connection with code " + std::to_string(close.code);
  if (!close.reason.empty())
    text += ", reason: " + std::string(close.reason.data(), close.reason.size());
  return {.step = AttemptStep::Ended, .ok = false, .text = std::move(text)};
}

}  // namespace scanner
