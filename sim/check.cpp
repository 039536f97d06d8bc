/*
 * Runs a single connection attempt over QUIC or WebSocket on one io_context and turns what it
 * reports into one printed verdict and an exit status. The sink's callbacks and the attempt's
 * completion handler fill a few shared locals: the last step, the first failure and the message
 * counts. The loop is stopped by whichever comes first: enough messages, the end of the attempt or
 * the deadline. Only after it returns is the verdict chosen, in the order decoded messages,
 * failure, timeout, undecoded messages, silent end.
 */
#include "sim/check.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <exception>
#include <string_view>

#include "common/exception_text.hpp"
#include "sim/check_output.hpp"
#include "transport/feed_transport.hpp"
#include "transport/quic_feed.hpp"
#include "transport/ws_feed.hpp"
#include "transport/ws_url.hpp"

namespace scanner::sim {

namespace {

namespace asio = boost::asio;

struct Failure {
  AttemptStep step;
  std::string reason;
  std::string hint;
};

// A plain word on the failures whose cause is certain.
std::string hint_for(const StepReport& report, bool quic) {
  switch (report.step) {
    case AttemptStep::Url:
      if (!quic &&
          (report.text == "missing scheme" || report.text.starts_with("unsupported scheme")))
        return "the feed URL starts with ws:// or wss://";
      return {};
    case AttemptStep::Tls:
      // Alert 120 is TLS's no_application_protocol: the two ends found no ALPN name in common.
      if (quic && report.text.find("TLS alert 120") != std::string::npos)
        return "the server does not speak " + std::string(SCANNER_ALPN);
      if (quic && report.text.find("timed out") != std::string::npos)
        return "no answer over UDP: nothing listens there, or a firewall drops UDP";
      return {};
    case AttemptStep::Reply:
      if (quic)
        return "the server did not accept the authentication";
      // The status is consulted for WebSocket alone; the QUIC branch above answers for every reply
      // failure.
      if (report.status == 401 || report.status == 403)
        return "the server refused the API key";
      if (report.status == 404)
        return "no feed at this path";
      return {};
    default:
      return {};
  }
}

// What the attempt was doing when the time ran out, from the last step done.
std::string_view waiting_for(std::optional<AttemptStep> last, bool quic, bool secure) {
  if (!last)
    return "the URL";
  switch (*last) {
    case AttemptStep::Url:
      return "the name lookup";
    case AttemptStep::Lookup:
      // QUIC carries its TLS handshake within its own, so no separate TCP step is awaited after
      // the lookup.
      return quic ? "the QUIC handshake" : "the TCP connection";
    case AttemptStep::Connect:
      return secure ? "the TLS handshake" : "the WebSocket handshake";
    case AttemptStep::Tls:
      return quic ? "the authentication" : "the WebSocket handshake";
    case AttemptStep::Request:
      return "the reply";
    case AttemptStep::Reply:
    case AttemptStep::Message:
    case AttemptStep::Ended:
      return "feed messages";
  }
  return "the next step";
}

}  // namespace

int check_feed_connection(const CheckPlan& plan, const RootCertificates& roots, std::ostream& out) {
  const bool quic = select_feed_transport(plan.protocol) == FeedTransport::Quic;
  const std::string connect_url = build_ws_url(plan.url, plan.api_key);
  const std::string api_key = plan.api_key.value_or("");
  const auto ws_url = parse_ws_url(connect_url);
  const bool secure = !quic && ws_url && ws_url->secure;
  CheckPrinter print(out, plan.json, plan.api_key);
  // The client's rule: exactly "quic" selects QUIC, and anything else,
  // "QUIC" or "quic " too, WebSocket.
  print.note("protocol", quic ? std::string("QUIC")
                         : plan.protocol == "ws"
                             ? std::string("WebSocket")
                             : "WebSocket (--protocol \"" + plan.protocol + "\" is not \"quic\")");

  // What the attempt has told so far; everything runs on this one thread.
  std::optional<AttemptStep> last_step;
  std::optional<Failure> failure;
  std::size_t received = 0;
  std::size_t decoded = 0;
  bool timed_out = false;

  // The sink is declared before the runtime, whose end destroys the attempt
  // that borrows it; it stops the runtime through this once it exists.
  asio::io_context* runtime = nullptr;
  const FeedSink sink{
      .on_message =
          [&](std::string_view text) {
            const auto message = decode_ws_message(text);
            // Counted whether it decodes or not, so undecodable messages use up the limit too:
            // with a limit of 3 and one bad message among them, the verdict is ok with 2. A limit
            // of 0 still takes one message, as the test follows the count.
            print.message(++received, text, message);
            if (message)
              ++decoded;
            if (received >= plan.messages)
              runtime->stop();
          },
      .on_connected = [](bool) {},
      .on_step =
          [&](const StepReport& report) {
            print.step(report);
            last_step = report.step;
            // A message dropped alone leaves the connection up: no verdict yet.
            if (!report.ok && report.step != AttemptStep::Message && !failure)
              failure = Failure{report.step, failure_reason(report), hint_for(report, quic)};
          },
  };
  asio::io_context io{1};
  runtime = &io;
  // Keeps a failure that a step already reported, since that one carries the more exact reason and
  // perhaps a hint. Otherwise the error is filed under the last step told, or the URL if there was
  // none.
  const auto attempt_over = [&](std::exception_ptr thrown, const std::string& error) {
    if (!failure && (thrown || !error.empty())) {
      failure = Failure{last_step.value_or(AttemptStep::Url),
                        thrown ? exception_text(thrown) : error, ""};
    }
    // Without this the pending deadline would keep run() busy until the full timeout had passed.
    io.stop();
  };
  if (quic) {
    asio::co_spawn(io, quic_attempt(plan.quic_url, api_key, sink, roots), attempt_over);
  } else {
    // This coroutine yields no error text, only an exception or nothing, so an empty text is
    // passed on.
    asio::co_spawn(io, run_ws_attempt(connect_url, sink, roots),
                   [&](std::exception_ptr thrown) { attempt_over(thrown, {}); });
  }
  // One limit for the whole attempt; neither steps nor messages extend it.
  asio::steady_timer deadline(io, plan.timeout);
  deadline.async_wait([&](const boost::system::error_code& error) {
    if (!error) {
      timed_out = true;
      io.stop();
    }
  });
  io.run();

  // One decoded message outweighs a later failure or timeout: 1 of 3 received when the time runs
  // out is still ok.
  if (decoded > 0) {
    print.verdict(true, {},
                  "ok: received " + std::to_string(decoded) +
                      (decoded == 1 ? " feed message" : " feed messages"),
                  {});
    return CHECK_OK;
  }
  const std::string undecoded =
      received == 0 ? "" : "none of the " + std::to_string(received) + " feed messages decoded";
  if (failure) {
    print.verdict(false, step_name(failure->step),
                  failure->reason + (undecoded.empty() ? "" : "; " + undecoded), failure->hint);
  } else if (timed_out) {
    char limit[32];
    // %g drops trailing zeros: 15000 ms prints as "15", 1500 ms as "1.5".
    std::snprintf(limit, sizeof limit, "%g", std::chrono::duration<double>(plan.timeout).count());
    print.verdict(false, "timeout",
                  "no answer within " + std::string(limit) + " s, waiting for " +
                      std::string(waiting_for(last_step, quic, secure)) +
                      (undecoded.empty() ? "" : "; " + undecoded),
                  {});
  } else if (!undecoded.empty()) {
    // Reached when the message limit stopped the loop, or the attempt ended without an error, and
    // nothing had decoded.
    print.verdict(false, "message", undecoded, {});
  } else {
    print.verdict(false, step_name(last_step.value_or(AttemptStep::Url)),
                  "the attempt ended without a reason", {});
  }
  return CHECK_FAILED;
}

}  // namespace scanner::sim
