// scanner-sim: a simulated scanner feed server for demos, tests and load runs.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string_view>
#include <thread>

#include "sim/check_command.hpp"
#include "sim/quic_server.hpp"
#include "sim/recorder.hpp"
#include "sim/recording_dump.hpp"
#include "sim/replay_source.hpp"
#include "sim/ws_server.hpp"
#include "transport/feed_transport.hpp"
#include "transport/program_roots.hpp"

namespace {

using scanner::sim::FeedPlan;
using scanner::sim::FeedSource;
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

// What a replay reaches, for the person running it.
void print_note(std::string_view note) {
  std::printf("replay: %.*s\n", static_cast<int>(note.size()), note.data());
  std::fflush(stdout);
}

// The market each endpoint serves: its own, made afresh for each.
using SourceFactory = std::function<scanner::Expected<std::unique_ptr<FeedSource>, std::string>()>;

// Serves the feed over WebSocket, and over QUIC when `serve_quic` is set,
// until SIGINT or SIGTERM.
int serve(WsServerOptions options, bool serve_quic, unsigned short quic_port,
          const SourceFactory& make_source, const scanner::sim::MarkSink& on_mark) {
  auto source = make_source();
  if (!source) {
    std::cerr << "Error: " << source.error() << "\n";
    return 1;
  }
  auto server = scanner::sim::WsFeedServer::listen(options, std::move(*source), on_mark);
  if (!server) {
    std::cerr << "Error: " << server.error() << "\n";
    return 1;
  }
  std::printf("listening on %s\n", printable((*server)->local_endpoint()).c_str());
  std::fflush(stdout);
  // QUIC on a thread of its own, beside the WebSocket endpoint.
  std::unique_ptr<scanner::sim::QuicFeedServer> quic_server;
  std::thread quic_thread;
  if (serve_quic) {
    scanner::sim::QuicServerOptions quic_options;
    quic_options.listen = options.listen;
    quic_options.port = quic_port;
    quic_options.api_key = options.api_key;
    quic_options.tls = *options.tls;
    auto quic_source = make_source();
    if (!quic_source) {
      std::cerr << "Error: " << quic_source.error() << "\n";
      return 1;
    }
    auto created =
        scanner::sim::QuicFeedServer::listen(quic_options, std::move(*quic_source), on_mark);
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

  // replay FILE: a recording instead of the simulated market, with the
  // serving options above given before or after it.
  auto* replay =
      app.add_subcommand("replay", "Serve a recorded session instead of the simulated market");
  replay->fallthrough();
  scanner::sim::ReplayPlan replay_plan;
  std::string from_text;
  std::string to_text;
  replay->add_option("FILE", replay_plan.file, "The recording")
      ->required()
      ->check(CLI::ExistingFile);
  auto* speed =
      replay
          ->add_option("--speed", replay_plan.speed, "Replay this many times faster than recorded")
          ->check(CLI::PositiveNumber)
          ->capture_default_str();
  replay->add_flag("--max", replay_plan.max_speed, "Replay as fast as possible")->excludes(speed);
  replay->add_option("--from", from_text,
                     "Start at TIME: +SECONDS, +M:SS or +H:MM:SS after the recording's start, "
                     "or a local time of day HH:MM[:SS]");
  replay->add_option("--to", to_text, "Stop at TIME, written as for --from");
  replay->add_flag("--loop", replay_plan.loop, "Start again at the end");

  // record: the client's side of a live feed, into a file.
  auto* record =
      app.add_subcommand("record", "Record a live feed to a file, as the client connects");
  scanner::sim::RecordPlan record_plan;
  std::string record_key;
  record->add_option("--url", record_plan.url, "ws:// or wss:// feed URL, without the key");
  record->add_option("--api-key", record_key, "Key to authenticate with");
  record->add_option("--protocol", record_plan.protocol, "ws, or quic to use --quic-url")
      ->capture_default_str();
  record->add_option("--quic-url", record_plan.quic_url, "quic://HOST:PORT of the QUIC feed");
  record->add_option("--out", record_plan.out, "The new recording file")->required();

  // dump FILE: a recording as text, one record a line.
  auto* dump = app.add_subcommand("dump", "Print a recording, one record a line");
  std::string dump_file;
  dump->add_option("FILE", dump_file, "The recording")->required()->check(CLI::ExistingFile);

  scanner::sim::CheckCommand check;
  scanner::sim::add_check_command(app, check);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return USAGE_ERROR;
  }

  // The simulator's own options shape its market or its serving: say so
  // rather than ignore them where they do not apply.
  for (const auto* option : app.get_options()) {
    const bool market_option = option->get_name() != "--listen" && option->get_name() != "--port" &&
                               option->get_name() != "--cert" && option->get_name() != "--key" &&
                               option->get_name() != "--quic-port" &&
                               option->get_name() != "--api-key";
    if (option->count() > 0 && (dump->parsed() || record->parsed() || check.command->parsed() ||
                                (replay->parsed() && market_option))) {
      std::cerr << option->get_name() << " does not apply to "
                << (replay->parsed()          ? "replay"
                    : record->parsed()        ? "record"
                    : check.command->parsed() ? "check"
                                              : "dump")
                << "\n";
      return USAGE_ERROR;
    }
  }
  if (dump->parsed())
    return scanner::sim::dump_recording(dump_file, std::cout);
  if (check.command->parsed())
    return scanner::sim::run_check_command(check, scanner::program_roots());
  if (record->parsed()) {
    if (!record_key.empty())
      record_plan.api_key = record_key;
    const bool over_quic =
        scanner::select_feed_transport(record_plan.protocol) == scanner::FeedTransport::Quic;
    if ((over_quic ? record_plan.quic_url : record_plan.url).empty()) {
      std::cerr << (over_quic ? "--quic-url" : "--url") << " is required\n";
      return USAGE_ERROR;
    }
    return scanner::sim::record_feed(record_plan, scanner::program_roots());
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

  const bool serve_quic = quic->count() > 0;
  if (replay->parsed()) {
    // The recording's times are known once it is open; it opens per endpoint.
    // Each endpoint replays the file on its own; the first one tells its progress.
    int replays = 0;
    const auto make_replay = [&]() {
      return scanner::sim::replay_recording(
          replay_plan, replays++ == 0 ? scanner::sim::ReplayNotes(print_note) : nullptr);
    };
    auto header = scanner::sim::recording_start(replay_plan.file);
    if (!header) {
      std::cerr << "Error: " << header.error() << "\n";
      return 1;
    }
    for (auto [text, moment] :
         {std::pair{&from_text, &replay_plan.from_ns}, std::pair{&to_text, &replay_plan.to_ns}}) {
      if (text->empty())
        continue;
      auto parsed = scanner::sim::parse_replay_time(*text, *header);
      if (!parsed) {
        std::cerr << "Error: " << parsed.error() << "\n";
        return USAGE_ERROR;
      }
      *moment = *parsed;
    }
    return serve(options, serve_quic, quic_port, make_replay, {});
  }
  const auto make_market = [&]() -> scanner::Expected<std::unique_ptr<FeedSource>, std::string> {
    return scanner::sim::simulated_market(plan);
  };
  return serve(options, serve_quic, quic_port, make_market, print_mark);
}
