// The QUIC engine's client role against its server role on loopback: stream
// credit, a long run of streams on one connection, several clients at once,
// lost datagrams, and the ways a connection ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "lossy_relay.hpp"
#include "quic_test_runtime.hpp"
#include "quic_test_server.hpp"
#include "transport/quic/client.hpp"
#include "transport/quic/server_role.hpp"
#include "transport/quic/server_tls.hpp"
#include "transport/quic_feed.hpp"

namespace scanner {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using asio::ip::udp;
using quic::StreamDirection;
using testing::ClientRuntime;
using testing::LossyRelay;
using testing::QuicTestServer;

// The sanitizers slow every packet down several times and replace the
// allocator: under them the soak is shorter and the heap is not measured.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UNDER_SANITIZER = true;
#else
constexpr bool UNDER_SANITIZER = false;
#endif

constexpr auto DEADLINE = 60s;
constexpr std::uint64_t PEER_STREAM_LIMIT = quic::TransportSettings{}.max_peer_streams_uni;

struct Endpoints {
  TestCa ca = TestCa::create();
  QuicTestServer server;

  explicit Endpoints(testing::ServerScript script, quic::TransportSettings settings = {})
      : server({.certificate = ca.issue({.ip_addresses = {"127.0.0.1"}}), .settings = settings},
               std::move(script)) {}

  quic::ClientConfig client_config(quic::TransportSettings settings = {}) const {
    return {.trusted_pem = ca.certificate_pem(),
            .alpn = std::string(SCANNER_ALPN),
            .settings = settings};
  }
};

// The runtime is declared after whatever its coroutines borrow, so a result
// that never comes still leaves them nothing dangling.
template <class T>
T finish(std::future<T>& result) {
  if (result.wait_for(DEADLINE) != std::future_status::ready) {
    ADD_FAILURE() << "no result within the deadline";
    return T{};
  }
  return result.get();
}

// glibc's own count. A sanitizer's allocator leaves glibc's heap unused and
// never set up, so concurrent first calls from several clients' threads may
// crash in it; the figure is not read under a sanitizer.
std::size_t heap_in_use() {
  if (UNDER_SANITIZER)
    return 0;
  return mallinfo2().uordblks;
}

// What message `index` carries. With `large`, some messages span many
// packets, so loss hits the middle of a stream too.
std::string message_body(int index, bool large) {
  std::string body = "message " + std::to_string(index);
  if (large && index % 25 == 7) {
    body.append(30'000, static_cast<char>('a' + index % 26));
  }
  return body;
}

asio::awaitable<quic::Result<std::string>> read_framed(quic::Connection& c, quic::StreamId stream) {
  auto length = co_await c.read_exact(stream, 4);
  if (!length) {
    co_return Unexpected(length.error());
  }
  const auto byte = [&](int i) { return static_cast<std::uint32_t>((*length)[i] & 0xff); };
  co_return co_await c.read_exact(stream, byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
}

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// The client opens the control stream with this line; the server answers on it.
constexpr std::string_view GO = "go\n";

// A client connected to the server, with the control stream open and "go" said.
struct Session {
  quic::Client client;
  quic::StreamId control = -1;
};

asio::awaitable<quic::Result<Session>> start_session(udp::endpoint server,
                                                     quic::ClientConfig config) {
  auto client = co_await quic::Client::connect(server, "127.0.0.1", config);
  if (!client) {
    co_return Unexpected(client.error());
  }
  quic::Connection& c = client->connection();
  auto control = co_await c.open_stream(StreamDirection::Bidirectional);
  if (!control) {
    co_return Unexpected(control.error());
  }
  if (auto written = co_await c.write(*control, std::string(GO)); !written) {
    co_return Unexpected(written.error());
  }
  co_return Session{std::move(*client), *control};
}

// ---- the server's scripts; named coroutines, since GCC 12 mishandles
// coroutine lambdas

asio::awaitable<std::optional<quic::StreamId>> accept_control(quic::Connection& c) {
  auto control = co_await c.accept_stream(StreamDirection::Bidirectional);
  if (!control) {
    co_return std::nullopt;
  }
  auto go = co_await read_line(c, *control);
  if (!go) {
    co_return std::nullopt;
  }
  co_return *control;
}

// Sends `count` one-message streams, then, once every one of them has been
// acknowledged and retired, tells the client how many stream records remain.
asio::awaitable<void> send_messages(quic::Connection& c, int count, bool large) {
  const auto control = co_await accept_control(c);
  if (!control) {
    co_return;
  }
  for (int i = 0; i < count && c.is_open(); ++i) {
    co_await testing::send_stream(c, testing::framed(message_body(i, large)));
  }
  const auto until = std::chrono::steady_clock::now() + DEADLINE / 2;
  while (c.is_open() && c.stream_records() > 1 && std::chrono::steady_clock::now() < until) {
    co_await pause(5ms);
  }
  (void)co_await c.write(*control, "records " + std::to_string(c.stream_records()) + "\n");
  co_await testing::wait_until_closed(c);
}

// ---- the client's side

struct Report {
  std::string error;  // empty when every step worked
  int in_order = 0;   // messages that arrived whole and in order
  std::string server_says;
  std::size_t client_records = 0;
  std::size_t heap_after_warm_up = 0;
  std::size_t heap_at_end = 0;
};

// Connects, says go, and checks `count` messages as they come.
asio::awaitable<Report> receive_messages(udp::endpoint server, quic::ClientConfig config, int count,
                                         bool large, int warm_up = 0) {
  Report report;
  auto session = co_await start_session(server, std::move(config));
  if (!session) {
    report.error = session.error();
    co_return report;
  }
  quic::Connection& c = session->client.connection();
  const quic::StreamId control = session->control;
  for (int i = 0; i < count; ++i) {
    if (i == warm_up) {
      report.heap_after_warm_up = heap_in_use();
    }
    auto stream = co_await c.accept_stream(StreamDirection::Unidirectional);
    if (!stream) {
      report.error = stream.error();
      co_return report;
    }
    const quic::StreamLease lease(c, *stream);
    auto body = co_await read_framed(c, *stream);
    if (!body || *body != message_body(i, large)) {
      report.error = "message " + std::to_string(i) + ": " + (body ? "wrong bytes" : body.error());
      co_return report;
    }
    ++report.in_order;
  }
  auto server_says = co_await read_line(c, control);
  report.server_says = server_says ? *server_says : server_says.error();
  report.client_records = c.stream_records();
  report.heap_at_end = heap_in_use();
  c.close(0, "done");
  co_return report;
}

std::future<Report> start_receiving(ClientRuntime& runtime, udp::endpoint server,
                                    quic::ClientConfig config, int count, bool large,
                                    int warm_up = 0) {
  return asio::co_spawn(asio::make_strand(runtime.io()),
                        receive_messages(server, std::move(config), count, large, warm_up),
                        asio::use_future);
}

// ---- stream accounting

enum class StreamEnding { Message, ResetBeforeData, ResetAfterData };

StreamEnding ending_of(int index) {
  return static_cast<StreamEnding>(index % 3);
}

// Opens `count` streams, each ended as ending_of() says. After the client's
// "done" it reports how many more streams the client lets it open.
asio::awaitable<void> open_and_end_streams(quic::Connection& c, int count,
                                           std::promise<std::uint64_t>& streams_left) {
  const auto control = co_await accept_control(c);
  for (int i = 0; control && i < count; ++i) {
    auto stream = co_await c.open_stream(StreamDirection::Unidirectional);
    if (!stream) {
      break;
    }
    const quic::StreamLease lease(c, *stream);
    switch (ending_of(i)) {
      case StreamEnding::Message:
        (void)co_await c.write(*stream, testing::framed(message_body(i, false)), true);
        break;
      case StreamEnding::ResetBeforeData:
        c.reset_stream(*stream, 1);
        break;
      case StreamEnding::ResetAfterData:
        (void)co_await c.write(*stream, "data");
        (void)co_await read_line(c, *control);  // the client has the bytes
        c.reset_stream(*stream, 2);
        break;
    }
  }
  // Every credit the client gave was sent before its "done": ngtcp2 puts a
  // pending MAX_STREAMS in the next packet it writes.
  if (control) {
    (void)co_await read_line(c, *control);
  }
  streams_left.set_value(c.streams_left(StreamDirection::Unidirectional));
  co_await testing::wait_until_closed(c);
}

asio::awaitable<Report> take_and_end_streams(udp::endpoint server, quic::ClientConfig config,
                                             int count) {
  Report report;
  auto session = co_await start_session(server, std::move(config));
  if (!session) {
    report.error = session.error();
    co_return report;
  }
  quic::Connection& c = session->client.connection();
  const quic::StreamId control = session->control;
  for (int i = 0; i < count; ++i) {
    auto stream = co_await c.accept_stream(StreamDirection::Unidirectional);
    if (!stream) {
      report.error = stream.error();
      co_return report;
    }
    const quic::StreamLease lease(c, *stream);
    std::optional<std::string> failure;
    switch (ending_of(i)) {
      case StreamEnding::Message:
        if (auto body = co_await read_framed(c, *stream); !body) {
          failure = body.error();
        }
        break;
      case StreamEnding::ResetBeforeData:
        if (auto byte = co_await c.read_exact(*stream, 1); byte) {
          failure = "a byte arrived on a stream reset before data";
        }
        break;
      case StreamEnding::ResetAfterData:
        if (auto data = co_await c.read_exact(*stream, 4); !data) {
          failure = data.error();
          break;
        }
        if (auto answered = co_await c.write(control, "have it\n"); !answered) {
          failure = answered.error();
          break;
        }
        if (auto rest = co_await c.read_exact(*stream, 1); rest) {
          failure = "a byte arrived after the data of a reset stream";
        }
        break;
    }
    if (failure) {
      report.error = "stream " + std::to_string(i) + ": " + *failure;
      co_return report;
    }
    ++report.in_order;
  }
  report.client_records = c.stream_records();
  (void)co_await c.write(control, "done\n");
  c.close(0, "done");
  co_return report;
}

TEST(QuicEngineStreams, EveryFinishedStreamReturnsExactlyOneCredit) {
  // Three times the limit, so the server can only finish on returned credit.
  constexpr int STREAMS = 3 * static_cast<int>(PEER_STREAM_LIMIT);
  std::promise<std::uint64_t> streams_left;
  Endpoints endpoints(
      [&](quic::Connection& c) { return open_and_end_streams(c, STREAMS, streams_left); });
  ClientRuntime runtime;
  auto result = asio::co_spawn(
      asio::make_strand(runtime.io()),
      take_and_end_streams(endpoints.server.endpoint(), endpoints.client_config(), STREAMS),
      asio::use_future);

  const Report report = finish(result);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.in_order, STREAMS);
  EXPECT_EQ(report.client_records, 1u) << "only the control stream is left";
  auto left = streams_left.get_future();
  ASSERT_EQ(left.wait_for(DEADLINE), std::future_status::ready);
  // The client allows 100 + (one credit per finished stream) in all; the
  // server opened one per stream. A missing credit leaves fewer, a double
  // credit more.
  EXPECT_EQ(left.get(), PEER_STREAM_LIMIT);
}

// The server opens bidirectional streams, more than the client allows at
// once, and writes on each; then it sends one feed stream.
asio::awaitable<void> open_bidirectional_streams_then_send(quic::Connection& c, int count) {
  for (int i = 0; i < count; ++i) {
    auto stream = co_await c.open_stream(StreamDirection::Bidirectional);
    if (!stream) {
      co_return;
    }
    (void)co_await c.write(*stream, std::string(10'000, 'b'));
    c.release_stream(*stream);
  }
  co_await testing::send_stream(c, testing::framed("after"));
}

asio::awaitable<Report> receive_past_bidirectional_streams(udp::endpoint server,
                                                           quic::ClientConfig config) {
  Report report;
  auto client = co_await quic::Client::connect(server, "127.0.0.1", config);
  if (!client) {
    report.error = client.error();
    co_return report;
  }
  quic::Connection& c = client->connection();
  auto stream = co_await c.accept_stream(StreamDirection::Unidirectional);
  if (!stream) {
    report.error = stream.error();
    co_return report;
  }
  {
    const quic::StreamLease lease(c, *stream);
    auto body = co_await read_framed(c, *stream);
    report.error = !body ? body.error() : *body == "after" ? "" : "wrong message: " + *body;
  }
  // The feed stream retires once ngtcp2 closes it; nothing else may be left.
  for (int i = 0; i < 200 && c.stream_records() > 0; ++i) {
    co_await pause(10ms);
  }
  report.client_records = c.stream_records();
  c.close(0, "done");
  co_return report;
}

TEST(QuicEngineStreams, ServerOpenedBidirectionalStreamsAreStoppedUnbuffered) {
  // Two and a half times the limit: the server gets past it only if every
  // stopped stream gives its slot back.
  constexpr int STREAMS = 5 * static_cast<int>(PEER_STREAM_LIMIT) / 2;
  Endpoints endpoints(
      [](quic::Connection& c) { return open_bidirectional_streams_then_send(c, STREAMS); });
  ClientRuntime runtime;
  auto result = asio::co_spawn(
      asio::make_strand(runtime.io()),
      receive_past_bidirectional_streams(endpoints.server.endpoint(), endpoints.client_config()),
      asio::use_future);

  const Report report = finish(result);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.client_records, 0u) << "no record, and so no buffer, for a stopped stream";
}

// ---- a long run on one connection

TEST(QuicEngineSoak, ManyStreamsLeaveNoRecordsAndNoHeapBehind) {
  // 200,000 streams take minutes; this many show a per-stream leak of even
  // a few bytes. The sanitizers run a tenth of it.
  constexpr int STREAMS = UNDER_SANITIZER ? 5'000 : 50'000;
  constexpr int WARM_UP = STREAMS / 10;
  Endpoints endpoints([](quic::Connection& c) { return send_messages(c, STREAMS, false); });
  ClientRuntime runtime;
  auto result = start_receiving(runtime, endpoints.server.endpoint(), endpoints.client_config(),
                                STREAMS, false, WARM_UP);

  const Report report = finish(result);
  ASSERT_EQ(report.error, "");
  EXPECT_EQ(report.in_order, STREAMS);
  // Each end keeps only the control stream it still uses.
  EXPECT_EQ(report.server_says, "records 1");
  EXPECT_EQ(report.client_records, 1u);
  if (!UNDER_SANITIZER) {
    const auto growth =
        static_cast<double>(report.heap_at_end) - static_cast<double>(report.heap_after_warm_up);
    RecordProperty("heap_growth_bytes_per_stream", std::to_string(growth / (STREAMS - WARM_UP)));
    // Both ends are in this process; a record kept per stream would be
    // hundreds of bytes each.
    EXPECT_LT(growth, 512.0 * 1024) << "heap grew by " << growth << " bytes";
  }
}

// ---- the network

TEST(QuicEngineNetwork, EightClientsOnOneServerEachGetEveryMessageInOrder) {
  constexpr int CLIENTS = 8;
  constexpr int MESSAGES = UNDER_SANITIZER ? 60 : 200;
  Endpoints endpoints([](quic::Connection& c) { return send_messages(c, MESSAGES, true); });
  ClientRuntime runtime;
  std::vector<std::future<Report>> results;
  for (int i = 0; i < CLIENTS; ++i) {
    results.push_back(start_receiving(runtime, endpoints.server.endpoint(),
                                      endpoints.client_config(), MESSAGES, true));
  }
  for (int i = 0; i < CLIENTS; ++i) {
    SCOPED_TRACE("client " + std::to_string(i));
    const Report report = finish(results[i]);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.in_order, MESSAGES);
  }
  EXPECT_EQ(endpoints.server.connections_accepted(), CLIENTS);
}

TEST(QuicEngineNetwork, EveryMessageArrivesInOrderThroughLostDatagrams) {
  struct Case {
    const char* name;
    double drop_rate;
    std::uint32_t seed;
  };
  const Case cases[] = {
      {"10 % lost", 0.10, 1},
      {"30 % lost", 0.30, 2},
  };
  constexpr int MESSAGES = UNDER_SANITIZER ? 60 : 150;
  // A lost Initial costs a whole probe timeout of a second or more before
  // any round trip is measured; give the handshake room for several.
  const quic::TransportSettings patient{.handshake_timeout = 30s};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Endpoints endpoints([](quic::Connection& conn) { return send_messages(conn, MESSAGES, true); },
                        patient);
    LossyRelay relay(endpoints.server.endpoint(), c.drop_rate, c.seed);
    ClientRuntime runtime;
    auto result = start_receiving(runtime, relay.endpoint(), endpoints.client_config(patient),
                                  MESSAGES, true);
    const Report report = finish(result);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.in_order, MESSAGES);
    EXPECT_GT(relay.dropped(), 0u);
  }
}

// ---- endings

struct Ending {
  std::string accept_error;
  std::string error_after_done;
  std::uint64_t sent_before_done = 0;
  std::uint64_t sent_after_done = 0;
};

asio::awaitable<void> send_one_then_close(quic::Connection& c) {
  const auto control = co_await accept_control(c);
  if (control) {
    co_await testing::send_stream(c, testing::framed("last words"));
    c.close(7, "maintenance");
  }
}

asio::awaitable<Ending> outlive_the_server(udp::endpoint server, quic::ClientConfig config,
                                           const LossyRelay& relay) {
  Ending ending;
  auto session = co_await start_session(server, std::move(config));
  if (!session) {
    ending.accept_error = session.error();
    co_return ending;
  }
  quic::Connection& c = session->client.connection();
  for (;;) {
    auto stream = co_await c.accept_stream(StreamDirection::Unidirectional);
    if (!stream) {
      ending.accept_error = stream.error();
      break;
    }
    c.release_stream(*stream);
  }
  // Datagrams on loopback take far less than these pauses: the first lets
  // whatever the client sent before the close reach the count.
  co_await pause(100ms);
  ending.sent_before_done = relay.received_from_client();
  c.close(0, "done");
  ending.error_after_done = c.error().value_or("");
  co_await pause(300ms);
  ending.sent_after_done = relay.received_from_client();
  co_return ending;
}

TEST(QuicEngineEnding, ServerCloseFailsTheAcceptAndALaterCloseSendsNothing) {
  Endpoints endpoints(send_one_then_close);
  LossyRelay relay(endpoints.server.endpoint(), 0.0, 1);  // loses nothing; counts
  ClientRuntime runtime;
  auto result = asio::co_spawn(
      asio::make_strand(runtime.io()),
      outlive_the_server(relay.endpoint(), endpoints.client_config(), relay), asio::use_future);

  const Ending ending = finish(result);
  const std::string peer_close = "connection closed by peer: application error 0x7 (maintenance)";
  EXPECT_EQ(ending.accept_error, peer_close);
  EXPECT_EQ(ending.error_after_done, peer_close);
  EXPECT_GT(ending.sent_before_done, 0u);
  EXPECT_EQ(ending.sent_after_done, ending.sent_before_done) << "a draining end stays silent";
  EXPECT_TRUE(endpoints.server.closes_received().empty());
}

asio::awaitable<std::string> connect_error(udp::endpoint server, quic::ClientConfig config) {
  auto client = co_await quic::Client::connect(server, "127.0.0.1", config);
  co_return client ? std::string("connected") : client.error();
}

TEST(QuicEngineEnding, HandshakeTimesOutWithoutAServer) {
  asio::io_context io;
  udp::socket silent(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
  const udp::endpoint closed_port = [&] {
    udp::socket taken(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
    return taken.local_endpoint();
  }();
  struct Case {
    const char* name;
    udp::endpoint server;
  };
  const Case cases[] = {
      {"a socket that never answers", silent.local_endpoint()},
      {"a port nobody listens on", closed_port},
  };
  const TestCa ca = TestCa::create();
  const quic::ClientConfig config{.trusted_pem = ca.certificate_pem(),
                                  .alpn = std::string(SCANNER_ALPN),
                                  .settings = {.handshake_timeout = 1s}};
  ClientRuntime runtime;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = asio::co_spawn(asio::make_strand(runtime.io()), connect_error(c.server, config),
                                 asio::use_future);
    EXPECT_EQ(finish(result), "handshake timed out");
  }
}

// A server end made by hand from the server role, so that what it runs inside
// ngtcp2's callbacks can fail the way running out of memory makes it fail:
// recording a connection ID, which the role does for the first one while it
// starts and for every later one inside the library's callback, throws from
// the second on. Serves one connection; returns why it ended.
asio::awaitable<std::string> serve_with_failing_hook(std::shared_ptr<udp::socket> socket,
                                                     TestCertificate certificate) {
  auto credentials =
      quic::server_credentials(certificate.certificate_pem, certificate.private_key_pem);
  if (!credentials) {
    co_return "no credentials: " + credentials.error();
  }
  const std::array<std::uint8_t, 32> reset_secret{};
  int ids_recorded = 0;
  quic::ServerStart start{
      .socket = socket,
      .local = socket->local_endpoint(),
      .remote = {},
      .credentials = std::make_shared<const quic::TlsCredentials>(std::move(*credentials)),
      .alpn = std::string(SCANNER_ALPN),
      .settings = {},
      .hooks = {.add_connection_id =
                    [&ids_recorded](quic::Connection&, auto) {
                      if (++ids_recorded > 1)
                        throw std::bad_alloc();
                    },
                .remove_connection_id = [](quic::Connection&, auto) {},
                .handshake_completed = {},
                .finished = {},
                .reset_secret = reset_secret}};
  const auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<quic::Connection> connection;
  std::vector<std::uint8_t> buffer(65'536);
  udp::endpoint sender;
  for (int datagrams = 0; datagrams < 100; ++datagrams) {
    auto [ec, size] = co_await socket->async_receive_from(asio::buffer(buffer), sender,
                                                          asio::as_tuple(asio::use_awaitable));
    if (ec) {
      co_return "receive failed: " + ec.message();
    }
    const std::span<const std::uint8_t> datagram(buffer.data(), size);
    if (!connection) {
      ngtcp2_pkt_hd header{};
      if (ngtcp2_accept(&header, datagram.data(), datagram.size()) != 0) {
        continue;
      }
      start.remote = sender;
      auto started = quic::start_server_connection(executor, start, header);
      if (!started) {
        co_return "no connection: " + started.error();
      }
      connection = *started;
    }
    connection->receive_datagram(datagram, sender);
    connection->send_pending();
    if (!connection->is_open()) {
      co_return *connection->error();
    }
  }
  co_return "still open after 100 datagrams";
}

// The client's side of it: connects, then waits for the end.
asio::awaitable<std::string> client_end(udp::endpoint server, quic::ClientConfig config) {
  auto client = co_await quic::Client::connect(server, "127.0.0.1", config);
  if (!client) {
    co_return client.error();
  }
  (void)co_await client->connection().accept_stream(StreamDirection::Bidirectional);
  co_return client->connection().error().value_or("still open");
}

TEST(QuicEngineEnding, ACallbackThatThrowsEndsTheConnectionWithoutUnwindingThroughTheLibrary) {
  TestCa ca = TestCa::create();
  asio::io_context server_io;
  auto socket =
      std::make_shared<udp::socket>(server_io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
  socket->non_blocking(true);
  auto server_end = asio::co_spawn(
      server_io, serve_with_failing_hook(socket, ca.issue({.ip_addresses = {"127.0.0.1"}})),
      asio::use_future);
  std::thread server_thread([&] { server_io.run_for(DEADLINE); });

  ClientRuntime runtime;
  const quic::ClientConfig config{.trusted_pem = ca.certificate_pem(),
                                  .alpn = std::string(SCANNER_ALPN),
                                  .settings = {.handshake_timeout = 10s}};
  auto client_result =
      asio::co_spawn(asio::make_strand(runtime.io()), client_end(socket->local_endpoint(), config),
                     asio::use_future);

  EXPECT_EQ(finish(server_end), "QUIC: std::bad_alloc");
  EXPECT_THAT(finish(client_result), ::testing::StartsWith("connection closed by peer"))
      << "the server said why it ended, rather than falling silent";
  server_io.stop();
  server_thread.join();
}

}  // namespace
}  // namespace scanner
