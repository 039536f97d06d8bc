// scanner-sim: a simulated scanner feed server for demos, tests and load runs.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "sim/quic_server.hpp"
#include "sim/ws_server.hpp"

namespace {

using scanner::sim::FeedPlan;
using scanner::sim::WsServerOptions;

constexpr int USAGE_ERROR = 2;

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// host:port, an IPv6 host in brackets; for TCP and UDP endpoints alike.
template <class Endpoint>
std::string printable(const Endpoint& endpoint) {
  const auto address = endpoint.address();
  const auto host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

// `mark SEQ NS`, NS on the monotonic clock, for the load run to pair with
// the moment the mark shows on screen.
void print_mark(std::uint64_t sequence, std::chrono::steady_clock::time_point sent) {
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(sent.time_since_epoch()).count();
  std::printf("mark %llu %lld\n", static_cast<unsigned long long>(sequence),
              static_cast<long long>(nanoseconds));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Simulated scanner feed: serves a moving market over WebSocket at " +
               std::string(scanner::sim::FEED_PATH)};
  WsServerOptions options;
  FeedPlan plan;
  std::string api_key;
  std::string certificate_file;
  std::string key_file;
  app.add_option("--listen", options.listen, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
      ->capture_default_str();
  app.add_option("--symbols", plan.symbols, "Symbols in the market")
      ->check(CLI::Range(std::size_t{1}, scanner::sim::MarketGenerator::MAX_SYMBOLS))
      ->capture_default_str();
  app.add_option("--updates-per-second", plan.updates_per_second, "Update messages a second")
      ->check(CLI::Range(0.0, 1000.0))
      ->capture_default_str();
  app.add_option("--rows-per-update", plan.rows_per_update, "Changed rows in each update")
      ->check(CLI::Range(std::size_t{1}, scanner::sim::MarketGenerator::MAX_SYMBOLS))
      ->capture_default_str();
  app.add_option("--seed", plan.seed, "Seed of the market")->capture_default_str();
  app.add_option("--api-key", api_key,
                 "Key the handshake must carry as api_key; any key when not given");
  auto* cert = app.add_option("--cert", certificate_file, "PEM certificate chain: serve wss")
                   ->check(CLI::ExistingFile);
  auto* key =
      app.add_option("--key", key_file, "PEM private key of --cert")->check(CLI::ExistingFile);
  cert->needs(key);
  key->needs(cert);
  unsigned short quic_port = 0;
  auto* quic = app.add_option("--quic-port", quic_port,
                              "Also serve the feed over QUIC on this UDP port (0: any free one); "
                              "needs --cert and --key");
  quic->needs(cert);
  app.add_option("--mark-every", plan.mark_every,
                 "Add the ZZMARK row to every N-th update and print `mark SEQ NS` when sent")
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return USAGE_ERROR;
  }

  if (!api_key.empty())
    options.api_key = api_key;
  if (!certificate_file.empty()) {
    auto chain = read_file(certificate_file);
    auto private_key = read_file(key_file);
    if (!chain || !private_key) {
      std::cerr << "Error: cannot read " << (chain ? key_file : certificate_file) << "\n";
      return 1;
    }
    options.tls = scanner::sim::ServerTls{std::move(*chain), std::move(*private_key)};
  }

  auto server = scanner::sim::WsFeedServer::listen(options, plan, print_mark);
  if (!server) {
    std::cerr << "Error: " << server.error() << "\n";
    return 1;
  }
  std::printf("listening on %s\n", printable((*server)->local_endpoint()).c_str());
  std::fflush(stdout);
  // QUIC on a thread of its own, beside the WebSocket endpoint.
  std::unique_ptr<scanner::sim::QuicFeedServer> quic_server;
  std::thread quic_thread;
  if (quic->count() > 0) {
    scanner::sim::QuicServerOptions quic_options;
    quic_options.listen = options.listen;
    quic_options.port = quic_port;
    quic_options.api_key = options.api_key;
    quic_options.tls = *options.tls;
    auto created = scanner::sim::QuicFeedServer::listen(quic_options, plan, print_mark);
    if (!created) {
      std::cerr << "Error: " << created.error() << "\n";
      return 1;
    }
    quic_server = std::move(*created);
    std::printf("listening for QUIC on %s\n", printable(quic_server->local_endpoint()).c_str());
    std::fflush(stdout);
    quic_thread = std::thread([&] { quic_server->run(); });
  }
  (*server)->stop_on_signals();
  (*server)->run();
  if (quic_server) {
    quic_server->stop();
    quic_thread.join();
  }
  return 0;
}
