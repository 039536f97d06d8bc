/*
 * Runs the feed as nested coroutines: an endless loop starts one attempt after another, and each
 * attempt connects, authenticates and then reads messages until the connection fails. The steps of
 * an attempt depend on each other, so the first one that fails is reported to the sink and its
 * text becomes the attempt's result. Once the feed is up, a bad message costs only that message,
 * while a failed accept ends the attempt. The sink hears "connected" only after the reply is
 * accepted, and "disconnected" after the attempt has ended.
 */
#include "transport/quic_feed.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

#include "common/utf8.hpp"
#include "transport/quic/client.hpp"

namespace scanner {
namespace {

namespace asio = boost::asio;
using quic::StreamDirection;

// Needs at least four bytes. Each goes through unsigned char first, as a plain char of 0x80 or
// more may be negative and would spread its sign over the upper bits. The bytes 00 00 01 02 give 1
// * 256 + 2 = 258.
std::uint32_t big_endian_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Reports a failed step; its reason is the attempt's error.
std::string failed(const FeedSink& sink, AttemptStep step, std::string reason) {
  // The reason is copied into the report because the same string is returned afterwards.
  report_step(sink, {.step = step, .ok = false, .text = reason});
  return reason;
}

void dropped(const FeedSink& sink, const std::string& why) {
  report_step(sink, {.step = AttemptStep::Message, .ok = false, .text = "stream dropped: " + why});
}

StepReport lookup_report(const QuicAddress& address, const QuicTarget& target) {
  if (address.literal) {
    return {.step = AttemptStep::Lookup, .text = "none needed for an address"};
  }
  StepReport report{.step = AttemptStep::Lookup,
                    .text = "using the first address, " + target.remote.address().to_string()};
  for (const auto& endpoint : target.resolved) {
    report.addresses.push_back(endpoint.address().to_string());
  }
  return report;
}

// One stream, one message. Every failure here concerns this message only.
asio::awaitable<void> receive_feed_message(quic::Connection& connection, quic::StreamId stream,
                                           const FeedSink& sink) {
  // Held for the whole coroutine, so the early returns below end the lease just as a delivered
  // message does.
  const quic::StreamLease lease(connection, stream);
  auto length = co_await connection.read_exact(stream, 4);
  if (!length) {
    co_return dropped(sink, "its length did not arrive: " + length.error());
  }
  const std::uint32_t size = big_endian_length(*length);
  // Checked before the body is asked for, since the prefix is the peer's word: FF FF FF FF would
  // announce 4294967295 bytes. A size of exactly MAX_FEED_MESSAGE still passes.
  if (size > MAX_FEED_MESSAGE) {
    co_return dropped(sink, "its length " + std::to_string(size) + " is above the limit of " +
                                std::to_string(MAX_FEED_MESSAGE));
  }
  auto text = co_await connection.read_exact(stream, size);
  if (!text) {
    co_return dropped(sink,
                      "its " + std::to_string(size) + " bytes did not arrive: " + text.error());
  }
  if (!is_valid_utf8(*text)) {
    co_return dropped(sink, "its " + std::to_string(size) + " bytes are not UTF-8");
  }
  sink.on_message(*text);
}

asio::awaitable<std::string> attempt_on_strand(const std::string& quic_url,
                                               const std::string& api_key, const FeedSink& sink,
                                               const RootCertificates& roots,
                                               quic::TransportSettings settings) {
  // Where to: resolved anew on every attempt.
  auto address = parse_quic_address(quic_url);
  if (!address) {
    co_return failed(sink, AttemptStep::Url, address.error());
  }
  report_step(sink, {.step = AttemptStep::Url,
                     .text = "scheme quic, host " + address->host + ", port " +
                             std::to_string(address->port)});
  auto target = co_await resolve_quic_address(*address);
  if (!target) {
    co_return failed(sink, AttemptStep::Lookup, target.error());
  }
  report_step(sink, lookup_report(*address, *target));

  // TLS 1.3 with our ALPN and the given roots; connect and handshake.
  std::optional<TlsSummary> tls;
  quic::ClientConfig config{
      .trusted_pem = roots.pem(), .alpn = std::string(SCANNER_ALPN), .settings = settings};
  // The callback writes into this coroutine's own tls variable, which is declared before config
  // and so outlives it. Without a step listener the callback stays unset and the Tls report
  // carries no summary.
  if (sink.on_step) {
    config.on_tls = [&tls](const TlsSummary& summary) { tls = summary; };
  }
  auto client = co_await quic::Client::connect(target->remote, target->server_name, config);
  report_step(sink, {.step = AttemptStep::Tls,
                     .ok = client.has_value(),
                     .text = client ? "QUIC handshake with " + target->remote.address().to_string()
                                    : client.error(),
                     .tls = std::move(tls)});
  // Returned directly rather than through failed(): the report above has already told the sink
  // about this failure, and failed() would report the step twice.
  if (!client) {
    co_return client.error();
  }
  quic::Connection& connection = client->connection();

  // The authentication line; the stream stays open in both directions.
  auto auth_stream = co_await connection.open_stream(StreamDirection::Bidirectional);
  if (!auth_stream) {
    co_return failed(sink, AttemptStep::Request, auth_stream.error());
  }
  std::string auth_line = quic_auth_line(api_key);
  if (auto written = co_await connection.write(*auth_stream, auth_line); !written) {
    co_return failed(sink, AttemptStep::Request, written.error());
  }
  auth_line.pop_back();  // the line feed
  report_step(sink, {.step = AttemptStep::Request, .text = std::move(auth_line)});

  // The reply: accepted when it holds "ok" in quotes anywhere.
  auto reply = co_await read_line(connection, *auth_stream);
  if (!reply) {
    co_return failed(sink, AttemptStep::Reply, reply.error());
  }
  if (reply->find("\"ok\"") == std::string::npos) {
    connection.close(0, "auth-failed");
    report_step(sink, {.step = AttemptStep::Reply,
                       .ok = false,
                       .text = "not the accepted reply (it holds no \"ok\"): " + *reply});
    co_return "QUIC auth failed: " + *reply;
  }
  report_step(sink, {.step = AttemptStep::Reply, .text = "accepted: " + *reply});

  // Receiving: one message per server stream, strictly in order.
  sink.on_connected(true);
  // Each message is awaited to its end before the next stream is accepted, which is what keeps
  // delivery in order; the price is that a stream slow to finish holds back those after it. A
  // dropped message returns normally and the loop goes on. Only a failed accept, or an exception
  // such as one from the sink, leaves it.
  for (;;) {
    auto stream = co_await connection.accept_stream(StreamDirection::Unidirectional);
    if (!stream) {
      connection.close(0, "done");  // usually the connection is already gone
      co_return failed(sink, AttemptStep::Ended, "QUIC uni stream error: " + stream.error());
    }
    co_await receive_feed_message(connection, *stream, sink);
  }
}

}  // namespace

std::string quic_auth_line(std::string_view api_key) {
  return R"({"action":"auth","api_key":")" + std::string(api_key) + "\"}\n";
}

asio::awaitable<Expected<std::string, std::string>> read_line(quic::Connection& connection,
                                                              quic::StreamId stream) {
  std::string line;
  for (;;) {
    auto byte = co_await connection.read_exact(stream, 1);
    if (!byte) {
      co_return Unexpected("read_line failed: " + byte.error());
    }
    // Tested before the byte is appended, so the line feed counts neither towards the result nor
    // towards the limit: 4096 bytes and a line feed are accepted, a 4097th byte before the line
    // feed is refused.
    if ((*byte)[0] == '\n') {
      break;
    }
    line += *byte;
    if (line.size() > MAX_REPLY_LINE) {
      co_return Unexpected(std::string("Response too large"));
    }
  }
  // Only the whole line can be checked, as a character of several bytes arrives over several
  // reads.
  if (!is_valid_utf8(line)) {
    co_return Unexpected(std::string("the reply line is not valid UTF-8"));
  }
  co_return line;
}

asio::awaitable<std::string> quic_attempt(const std::string& quic_url, const std::string& api_key,
                                          const FeedSink& sink, const RootCertificates& roots,
                                          quic::TransportSettings settings) {
  // The connection and everything that touches it run on one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_return co_await asio::co_spawn(
      strand, attempt_on_strand(quic_url, api_key, sink, roots, settings), asio::use_awaitable);
}

// The URL, key and sink are taken by value because a detached coroutine outlives the call that
// started it; they live in its frame, and each attempt borrows them from there.
asio::awaitable<void> run_quic_feed(std::string quic_url, std::string api_key, FeedSink sink,
                                    const RootCertificates& roots,
                                    std::chrono::steady_clock::duration reconnect_delay) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  // Down before the first attempt and after each one: once per attempt, as
  // the connection is never up between an attempt's end and the next one.
  sink.on_connected(false);
  for (;;) {
    // The error is deliberately dropped, an exception too (a message too
    // large for memory, a failing sink): the status line is the only report.
    try {
      (void)co_await quic_attempt(quic_url, api_key, sink, roots);
    } catch (...) {
    }
    sink.on_connected(false);
    // The delay counts from the end of an attempt, not from its start, so a long connection is
    // followed by the same pause as one refused at once.
    pause.expires_after(reconnect_delay);
    // as_tuple hands the timer's error over as a value instead of throwing it. A normal expiry
    // leaves it unset and the loop goes on.
    auto [cancelled] = co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
    if (cancelled) {
      co_return;  // the runtime is shutting down
    }
  }
}

}  // namespace scanner
