/*
 * Connects to a feed over WebSocket or QUIC and writes what arrives to a replay file until a
 * signal or a write error stops it. record_feed opens the writer, then starts two coroutines on
 * one io_context: the transport, which calls the sink of a Recording, and a timer loop, which
 * calls its tick. Both end in append, which stamps each record and hands it to the writer, so the
 * session needs no lock. Once run returns, finish closes the file and gives the exit status.
 */
#include "sim/recorder.hpp"

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <variant>

#include "common/version.hpp"
#include "feed/ws_message.hpp"
#include "sim/error_text.hpp"
#include "sim/recording/escape_controls.hpp"
#include "sim/recording/replay_writer.hpp"
#include "sim/replay/replay_market.hpp"
#include "sim/safe_text.hpp"
#include "transport/feed_transport.hpp"
#include "transport/quic_feed.hpp"
#include "transport/ws_feed.hpp"
#include "transport/ws_url.hpp"

namespace scanner::sim {

namespace {

namespace asio = boost::asio;
using replay::RecordKind;
using replay::ReplayWriter;
using Clock = std::chrono::steady_clock;

// Every message the client accepts fits in a record.
static_assert(replay::MAX_RECORD_BYTES >= MAX_WS_MESSAGE &&
              replay::MAX_RECORD_BYTES >= MAX_FEED_MESSAGE);

constexpr auto PROGRESS_INTERVAL = std::chrono::seconds(1);
// How often the market is written whole, so that a replay can start anywhere
// after decoding at most this much of the recording.
constexpr auto CHECKPOINT_INTERVAL = std::chrono::seconds(60);

std::int64_t unix_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The plain search spares the decoder every text without the word. The word alone proves nothing,
// since it may stand inside another message's text, so the decoded type decides; a text that fails
// to decode counts as no snapshot.
bool is_snapshot(std::string_view text) {
  if (text.find("snapshot") == std::string_view::npos)
    return false;
  const auto decoded = decode_ws_message(text);
  return decoded && std::holds_alternative<Snapshot>(*decoded);
}

// A megabyte is 1,000,000 bytes here: 2,500,000 gives "2.5 MB". Even the largest 64-bit count
// prints in 19 characters, which the buffer holds.
std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// The recording session: the file, the clock it stamps records with, and
// what the progress line shows. Everything runs on one thread.
class Recording {
 public:
  Recording(ReplayWriter writer, std::int64_t start_ns, asio::io_context& io,
            std::optional<std::string> api_key)
      : writer_(std::move(writer)), start_ns_(start_ns), io_(io), api_key_(std::move(api_key)) {}

  // Receive times on the monotonic clock from the start: a clock step does
  // not reorder the records.
  std::int64_t now_ns() const {
    return start_ns_ +
           std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started_).count();
  }

  // The lambdas hold `this`, so the Recording must neither move nor go away while the feed
  // coroutine can still call them.
  FeedSink sink() {
    return FeedSink{
        .on_message =
            [this](std::string_view text) {
              // The same text goes to the file and to market_, so that a checkpoint sums up the
              // messages recorded before it.
              append(RecordKind::Message, text);
              market_.apply(text);
            },
        .on_connected =
            [this](bool connected) {
              // The transports report every attempt's start; only changes go in.
              if (connected == connected_)
                return;
              connected_ = connected;
              ever_connected_ = ever_connected_ || connected;
              append(connected ? RecordKind::Connected : RecordKind::Disconnected, {});
            },
        // Why the last attempt failed or the last connection ended, for the
        // progress line; a message dropped alone is no such reason.
        .on_step =
            [this](const StepReport& report) {
              if (!report.ok && report.step != AttemptStep::Message) {
                // The key is masked before the escaping, which could change its characters (a
                // backslash becomes two) and so hide it from the search.
                last_failure_ =
                    std::string(step_name(report.step)) + ": " +
                    replay::escape_controls(redact(failure_reason(report), api_key_.value_or("")));
              }
            },
    };
  }

  // Runs with or without a terminal, because the checkpoints and the timed flush depend on it;
  // show_progress governs the progress line alone.
  void tick(bool show_progress) {
    if (connected_ && Clock::now() - last_checkpoint_ >= CHECKPOINT_INTERVAL) {
      last_checkpoint_ = Clock::now();
      const auto after_hours = market_.after_hours();
      append(RecordKind::Checkpoint,
             replay::checkpoint_bytes(*market_.snapshot(), after_hours ? *after_hours : ""));
    }
    if (auto flushed = writer_.flush_due(now_ns()); !flushed)
      fail(flushed.error());
    if (show_progress)
      print_progress();
  }

  // A recording that never connected holds nothing to replay: its file goes.
  int finish(bool show_progress, const std::string& file) {
    // Called after the io_context has stopped running, so no sink call can append to a finished
    // writer. After an earlier write error the writer is not finished, and that error is the one
    // reported.
    if (!error_) {
      if (auto finished = writer_.finish(); !finished)
        error_ = finished.error();
    }
    if (show_progress) {
      print_progress();
      std::cerr << "\n";
    }
    if (!ever_connected_) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      std::cerr << ERROR_PREFIX << "never connected"
                << (last_failure_.empty() ? "" : ", the last attempt failed at " + last_failure_)
                << "\nNo file was left behind.\n";
      return 1;
    }
    if (error_) {
      std::cerr << ERROR_PREFIX << *error_ << "\n"
                << "Everything recorded before the error stays replayable.\n";
      return 1;
    }
    return 0;
  }

 private:
  void append(RecordKind kind, std::string_view text) {
    // io_.stop() lets the running handler go on to its end, so a further append can still come
    // after a failure; it is dropped here.
    if (error_)
      return;
    if (auto appended = writer_.append(now_ns(), kind, text); !appended)
      fail(appended.error());
  }

  // Does not end the program itself: stopping the loop makes run return in record_feed, and finish
  // then reports the error.
  void fail(const std::string& error) {
    error_ = error;
    io_.stop();
  }

  void print_progress() {
    const auto seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    const auto records = writer_.records();
    const auto whole_seconds = static_cast<long long>(seconds);
    const std::string why = connected_ || last_failure_.empty() ? "" : " (" + last_failure_ + ")";
    // The carriage return and the erase sequence redraw one line, so a shorter text leaves no rest
    // of a longer one. 3725 seconds show as 1:02:05: 3725 / 3600 is 1, 3725 / 60 % 60 is 2 and
    // 3725 % 60 is 5.
    std::fprintf(stderr,
                 "\r\x1b[K%lld:%02lld:%02lld %llu records, %s received, %s on disk, %.1f a second, "
                 "%s%s",
                 whole_seconds / 3600, whole_seconds / 60 % 60, whole_seconds % 60,
                 static_cast<unsigned long long>(records),
                 megabytes(writer_.record_bytes()).c_str(), megabytes(writer_.file_bytes()).c_str(),
                 seconds > 0 ? static_cast<double>(records) / seconds : 0.0,
                 connected_ ? "connected" : "disconnected", why.c_str());
    std::fflush(stderr);
  }

  ReplayWriter writer_;
  std::int64_t start_ns_;
  Clock::time_point started_ = Clock::now();
  asio::io_context& io_;
  std::optional<std::string> api_key_;  // masked wherever a server's words are shown
  bool connected_ = false;
  bool ever_connected_ = false;
  std::string last_failure_;  // escaped, the key masked
  std::optional<std::string> error_;
  ReplayMarket market_;  // as received, for the checkpoints
  Clock::time_point last_checkpoint_ = Clock::now();
};

// Loops without end, which also keeps io.run() from running out of work should the feed coroutine
// return.
asio::awaitable<void> progress_loop(Recording& recording, bool show_progress) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (true) {
    timer.expires_after(PROGRESS_INTERVAL);
    co_await timer.async_wait(asio::use_awaitable);
    recording.tick(show_progress);
  }
}

}  // namespace

int record_feed(const RecordPlan& plan, const RootCertificates& roots) {
  const bool quic = select_feed_transport(plan.protocol) == FeedTransport::Quic;
  // Taken before the file is created and given to both the header and the Recording: the reader
  // refuses a record older than the header's start time.
  const auto start_ns = unix_now_ns();
  auto writer = ReplayWriter::create(
      plan.out,
      replay::ReplayHeader{.program_version = "scanner-sim " + std::string(VERSION_TEXT),
                           .start_time_ns = start_ns,
                           .source_url = quic ? plan.quic_url : plan.url},
      replay::WriterOptions{.is_snapshot = is_snapshot});
  // Returning here also keeps finish, which may remove plan.out, away from a file that this run
  // failed to create.
  if (!writer) {
    std::cerr << ERROR_PREFIX << writer.error() << "\n";
    return 1;
  }
  // A file size limit then fails the write, which ends the recording cleanly.
  std::signal(SIGXFSZ, SIG_IGN);

  asio::io_context io{1};
  Recording recording(std::move(*writer), start_ns, io, plan.api_key);
  const bool show_progress = ::isatty(STDERR_FILENO) == 1;
  if (quic) {
    asio::co_spawn(io,
                   run_quic_feed(plan.quic_url, plan.api_key.value_or(""), recording.sink(), roots),
                   asio::detached);
  } else {
    asio::co_spawn(io, run_ws_feed(build_ws_url(plan.url, plan.api_key), recording.sink(), roots),
                   asio::detached);
  }
  asio::co_spawn(io, progress_loop(recording, show_progress), asio::detached);
  asio::signal_set signals(io, SIGINT, SIGTERM);
  // Asio runs this as an ordinary handler inside run, so it interrupts no write halfway; the file
  // is closed by finish below.
  signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
  io.run();
  return recording.finish(show_progress, plan.out);
}

}  // namespace scanner::sim
