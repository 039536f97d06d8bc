// scanner-sim: a simulated scanner feed server for demos, tests and load runs.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <string_view>
#include <thread>
#include <tuple>

#include "sim/check_command.hpp"
#include "sim/command_line.hpp"
#include "sim/error_text.hpp"
#include "sim/quic_server.hpp"
#include "sim/recorder.hpp"
#include "sim/recording_dump.hpp"
#include "sim/replay/replay_source.hpp"
#include "sim/replay/replay_time.hpp"
#include "sim/simulated_market.hpp"
#include "sim/ws_server.hpp"
#include "transport/feed_transport.hpp"
#include "transport/program_roots.hpp"
#include "transport/ws_url.hpp"

namespace {

using scanner::sim::FeedPlan;
using scanner::sim::FeedSource;
using scanner::sim::report_error;
using scanner::sim::RUNTIME_ERROR;
using scanner::sim::USAGE_ERROR;
using scanner::sim::WsServerOptions;

// Nothing is returned when the file cannot be opened; an empty file gives an empty string.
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
  // An IPv6 address has colons of its own, so it is bracketed to set the port apart: [::1]:8080.
  const auto address = endpoint.address();
  const auto host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

// `mark SEQ NS`, NS on the monotonic clock, for the load run to pair with
// the moment the mark shows on screen.
void print_mark(std::uint64_t sequence, std::chrono::steady_clock::time_point sent) {
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(sent.time_since_epoch()).count();
  // One printf for the whole line, because both endpoints may report marks, each from its own
  // thread; the flush gets the line through a pipe at once.
  std::printf("mark %llu %lld\n", static_cast<unsigned long long>(sequence),
              static_cast<long long>(nanoseconds));
  std::fflush(stdout);
}

// What a replay reaches, for the person running it.
void print_note(std::string_view note) {
  // The view may lack a closing null, so its length is passed.
  std::printf("replay: %.*s\n", static_cast<int>(note.size()), note.data());
  std::fflush(stdout);
}

// The market each endpoint serves: its own, made afresh for each.
using SourceFactory = std::function<scanner::Expected<std::unique_ptr<FeedSource>, std::string>()>;

// Serves the feed over WebSocket, and over QUIC when `serve_quic` is set,
// until SIGINT or SIGTERM.
int serve(WsServerOptions options, bool serve_quic, unsigned short quic_port,
          const SourceFactory& make_source, const scanner::sim::MarkSink& on_mark) {
  // The first source goes to the WebSocket server; a second call further down makes the one for
  // QUIC, so the factory must be good for two calls.
  auto source = make_source();
  if (!source)
    return report_error(source.error(), RUNTIME_ERROR);
  auto server = scanner::sim::WsFeedServer::listen(options, std::move(*source), on_mark);
  if (!server)
    return report_error(server.error(), RUNTIME_ERROR);
  // The address is read back from the server, so that with port 0 the line tells the port actually
  // taken.
  std::printf("listening on %s\n", printable((*server)->local_endpoint()).c_str());
  std::fflush(stdout);
  // QUIC on a thread of its own, beside the WebSocket endpoint.
  std::unique_ptr<scanner::sim::QuicFeedServer> quic_server;
  // The error returns below all come before this thread is started, since destroying a joinable
  // thread terminates the program.
  std::thread quic_thread;
  if (serve_quic) {
    scanner::sim::QuicServerOptions quic_options;
    quic_options.listen = options.listen;
    quic_options.port = quic_port;
    quic_options.api_key = options.api_key;
    // Set whenever QUIC is asked for: --quic-port needs --cert, and main fills `tls` from the
    // certificate files.
    quic_options.tls = *options.tls;
    auto quic_source = make_source();
    if (!quic_source)
      return report_error(quic_source.error(), RUNTIME_ERROR);
    auto created =
        scanner::sim::QuicFeedServer::listen(quic_options, std::move(*quic_source), on_mark);
    if (!created)
      return report_error(created.error(), RUNTIME_ERROR);
    quic_server = std::move(*created);
    std::printf("listening for QUIC on %s\n", printable(quic_server->local_endpoint()).c_str());
    std::fflush(stdout);
    // The thread uses quic_server by reference, so it has to be joined before this function
    // returns.
    quic_thread = std::thread([&] { quic_server->run(); });
  }
  (*server)->stop_on_signals();
  (*server)->run();
  if (quic_server) {
    // The WebSocket server has finished by now. QUIC has to be told to stop before the join, which
    // waits for its run() to return.
    quic_server->stop();
    quic_thread.join();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using scanner::sim::default_note;
  using scanner::sim::range_note;
  using scanner::sim::whole_number_from;
  CLI::App app{"Simulated scanner feed: serves a moving market over WebSocket at " +
                   std::string(scanner::sim::FEED_PATH),
               std::string(scanner::sim::PROGRAM_NAME)};
  scanner::sim::use_house_style(app);
  // The options below write straight into these variables, which keep their defaults when an
  // option is absent. The help texts quote many of those defaults, so they are built before
  // parsing changes anything.
  WsServerOptions options;
  FeedPlan plan;
  std::string api_key;
  std::string certificate_file;
  std::string key_file;
  constexpr auto MAX_SYMBOLS = scanner::sim::MarketGenerator::MAX_SYMBOLS;
  constexpr std::uint64_t MAX_PORT = 65'535;
  constexpr auto MAX_COUNT = std::numeric_limits<std::uint64_t>::max();
  app.add_option("--listen", options.listen, "Address to listen on " + default_note(options.listen))
      ->type_name("ADDRESS")
      ->check(scanner::sim::ip_address());
  app.add_option("--port", options.port,
                 "Port to listen on; 0 picks a free one " +
                     range_note(0, MAX_PORT, std::to_string(options.port)))
      ->type_name("PORT")
      ->check(whole_number_from(0, MAX_PORT));
  app.add_option(
         "--symbols", plan.symbols,
         "Symbols in the market " + range_note(1, MAX_SYMBOLS, std::to_string(plan.symbols)))
      ->type_name("N")
      ->check(whole_number_from(1, MAX_SYMBOLS));
  // The default 4 is typed into the help here, unlike its neighbours, so it has to be changed by
  // hand along with the plan's.
  app.add_option("--updates-per-second", plan.updates_per_second,
                 "Update messages a second " + range_note(0, 1000, "4"))
      ->type_name("RATE")
      ->check(scanner::sim::number_from(0, 1000));
  app.add_option("--rows-per-update", plan.rows_per_update,
                 "Changed rows in each update " +
                     range_note(1, MAX_SYMBOLS, std::to_string(plan.rows_per_update)))
      ->type_name("N")
      ->check(whole_number_from(1, MAX_SYMBOLS));
  app.add_option("--seed", plan.seed,
                 "Seed of the market " + default_note(std::to_string(plan.seed)))
      ->type_name("SEED")
      ->check(whole_number_from(0, MAX_COUNT));
  app.add_option("--api-key", api_key,
                 "Key the handshake must carry as api_key; any key when not given")
      ->type_name("KEY");
  auto* cert = app.add_option("--cert", certificate_file, "PEM certificate chain: serve wss")
                   ->type_name("FILE");
  auto* key = app.add_option("--key", key_file, "PEM private key of --cert")->type_name("FILE");
  // Each needs the other, so finding one file name set after parsing implies both.
  cert->needs(key);
  key->needs(cert);
  unsigned short quic_port = 0;
  auto* quic = app.add_option("--quic-port", quic_port,
                              "Also serve the feed over QUIC on this UDP port (0: any free one); "
                              "needs --cert and --key")
                   ->type_name("PORT")
                   ->check(whole_number_from(0, MAX_PORT));
  // --cert in turn needs --key, so naming one is enough.
  quic->needs(cert);
  app.add_option("--mark-every", plan.mark_every,
                 "Add the ZZMARK row to every N-th update and print `mark SEQ NS` when sent "
                 "(0: never; default 0)")
      ->type_name("N")
      ->check(whole_number_from(0, MAX_COUNT));

  // replay FILE: a recording instead of the simulated market, with the
  // serving options above given before or after it.
  auto* replay =
      app.add_subcommand("replay", "Serve a recorded session instead of the simulated market");
  // Options that replay does not know go up to the main program, so `replay FILE --port 9000`
  // works as `--port 9000 replay FILE` does. The other subcommands do not do this.
  replay->fallthrough();
  scanner::sim::ReplayPlan replay_plan;
  std::string from_text;
  std::string to_text;
  replay->add_option("FILE", replay_plan.file, "The recording")->required();
  auto* speed = replay
                    ->add_option("--speed", replay_plan.speed,
                                 "Replay this many times faster than recorded " +
                                     range_note(scanner::sim::MIN_REPLAY_SPEED,
                                                scanner::sim::MAX_REPLAY_SPEED, "1"))
                    ->type_name("X")
                    ->check(scanner::sim::number_from(scanner::sim::MIN_REPLAY_SPEED,
                                                      scanner::sim::MAX_REPLAY_SPEED));
  replay->add_flag("--max", replay_plan.max_speed, "Replay as fast as possible")->excludes(speed);
  // Kept as text for now: a time of day can be placed only once the recording's start is known,
  // after parsing.
  replay
      ->add_option("--from", from_text,
                   "Start at TIME: +SECONDS, +M:SS or +H:MM:SS after the recording's start, "
                   "or a local time of day HH:MM[:SS]")
      ->type_name("TIME");
  replay->add_option("--to", to_text, "Stop at TIME, written as for --from")->type_name("TIME");
  replay->add_flag("--loop", replay_plan.loop, "Start again at the end");

  // record: the client's side of a live feed, into a file.
  auto* record =
      app.add_subcommand("record", "Record a live feed to a file, as the client connects");
  scanner::sim::RecordPlan record_plan;
  std::string record_key;
  // Not marked required, because --quic-url takes its place with QUIC; the choice is checked after
  // parsing.
  record->add_option("--url", record_plan.url, "ws:// or wss:// feed URL, without the key")
      ->type_name("URL");
  record->add_option("--api-key", record_key, "Key to authenticate with")->type_name("KEY");
  record
      ->add_option("--protocol", record_plan.protocol,
                   "ws, or quic to use --quic-url " + default_note(record_plan.protocol))
      ->type_name("PROTOCOL");
  record->add_option("--quic-url", record_plan.quic_url, "quic://HOST:PORT of the QUIC feed")
      ->type_name("URL");
  record->add_option("--out", record_plan.out, "The new recording file")
      ->type_name("FILE")
      ->required();

  // dump FILE: a recording as text, one record a line.
  auto* dump = app.add_subcommand("dump", "Print a recording, one record a line");
  std::string dump_file;
  dump->add_option("FILE", dump_file, "The recording")->required();

  // Lives in main's scope because the options added next write into it during parsing and it is
  // read again afterwards.
  scanner::sim::CheckCommand check;
  scanner::sim::add_check_command(app, check);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& help_or_version) {
    // Success is itself a ParseError, so it has to be caught first; exit() prints the help or
    // version and gives status 0.
    return app.exit(help_or_version);
  } catch (const CLI::ParseError& error) {
    // exit() prints the message, but its own status is passed over so that a bad command line ends
    // with 2 whatever the error.
    app.exit(error);
    return USAGE_ERROR;
  }

  // The simulator's own options shape its market or its serving: say so
  // rather than ignore them where they do not apply.
  for (const auto* option : app.get_options()) {
    // Everything not named here counts as a market option, so a new serving option must join this
    // list or replay will refuse it. `--seed 7 replay FILE` is refused, while `--port 9000 replay
    // FILE` goes on to serve.
    const bool market_option = option->get_name() != "--listen" && option->get_name() != "--port" &&
                               option->get_name() != "--cert" && option->get_name() != "--key" &&
                               option->get_name() != "--quic-port" &&
                               option->get_name() != "--api-key";
    // Only options that were given count. dump, record and check refuse every one of them,
    // --api-key included: record and check have an --api-key of their own, written after the
    // subcommand's name.
    if (option->count() > 0 && (dump->parsed() || record->parsed() || check.command->parsed() ||
                                (replay->parsed() && market_option))) {
      return report_error(option->get_name() + " does not apply to " +
                              (replay->parsed()          ? "replay"
                               : record->parsed()        ? "record"
                               : check.command->parsed() ? "check"
                                                         : "dump"),
                          USAGE_ERROR);
    }
  }
  // Each subcommand but replay ends in the branches below with its own status; replay and the
  // plain server go on to the key, the certificate and serve().
  if (dump->parsed())
    return scanner::sim::dump_recording(dump_file, std::cout, std::cerr);
  if (check.command->parsed())
    return scanner::sim::run_check_command(check, scanner::program_roots());
  if (record->parsed()) {
    // An empty key counts as no key here, unlike in check, which goes by the option's count.
    if (!record_key.empty())
      record_plan.api_key = record_key;
    const bool over_quic =
        scanner::select_feed_transport(record_plan.protocol) == scanner::FeedTransport::Quic;
    // Which URL is required depends on the protocol, something the parser's own required() cannot
    // express.
    if ((over_quic ? record_plan.quic_url : record_plan.url).empty())
      return report_error(std::string(over_quic ? "--quic-url" : "--url") + " is required",
                          USAGE_ERROR);
    if (!over_quic) {
      // Parsed only to report mistakes as usage errors before connecting; the result is thrown
      // away and record_feed gets the text.
      if (auto parsed = scanner::parse_ws_url(record_plan.url); !parsed)
        return report_error("--url: " + parsed.error(), USAGE_ERROR);
    } else if (!record_plan.quic_url.starts_with("quic://")) {
      return report_error("--quic-url must start with quic://", USAGE_ERROR);
    }
    return scanner::sim::record_feed(record_plan, scanner::program_roots());
  }
  if (!api_key.empty())
    options.api_key = api_key;
  if (!certificate_file.empty()) {
    auto chain = read_file(certificate_file);
    auto private_key = read_file(key_file);
    if (!chain || !private_key)
      return report_error(
          "cannot read " + (chain ? key_file : certificate_file) + ": " + std::strerror(errno),
          RUNTIME_ERROR);
    options.tls = scanner::sim::ServerTls{std::move(*chain), std::move(*private_key)};
  }

  // The count is asked, not the port, because port 0 is a valid request for any free one.
  const bool serve_quic = quic->count() > 0;
  if (replay->parsed()) {
    // The recording's times are known once it is open; it opens per endpoint.
    // Each endpoint replays the file on its own; the first one tells its progress.
    int replays = 0;
    // serve() makes the WebSocket source first, so that one gets print_note and the QUIC one gets
    // null: `replays` is 0 at the first call and 1 at the second. The plan is captured by
    // reference, so the times filled in below are seen when serve() calls this.
    const auto make_replay = [&]() {
      return scanner::sim::replay_recording(
          replay_plan, replays++ == 0 ? scanner::sim::ReplayNotes(print_note) : nullptr);
    };
    // Read ahead of serving, both to give the times something to count from and to report an
    // unreadable file before anything listens.
    auto header = scanner::sim::recording_start(replay_plan.file);
    if (!header)
      return report_error(header.error(), RUNTIME_ERROR);
    // An option that was not given leaves its text empty and the plan's own bound in place. The
    // pointers let one loop write both fields.
    for (auto [name, text, moment] : {std::tuple{"--from", &from_text, &replay_plan.from_ns},
                                      std::tuple{"--to", &to_text, &replay_plan.to_ns}}) {
      if (text->empty())
        continue;
      auto parsed = scanner::sim::parse_replay_time(*text, *header);
      if (!parsed)
        return report_error(std::string(name) + ": " + parsed.error(), USAGE_ERROR);
      *moment = *parsed;
    }
    // No mark sink: --mark-every counts as a market option and was refused for replay above.
    return serve(options, serve_quic, quic_port, make_replay, {});
  }
  // Reached when no subcommand was given. Each call builds a market from the same plan, seed
  // included, so the endpoints share settings but not a source.
  const auto make_market = [&]() -> scanner::Expected<std::unique_ptr<FeedSource>, std::string> {
    return scanner::sim::simulated_market(plan);
  };
  return serve(options, serve_quic, quic_port, make_market, print_mark);
}
