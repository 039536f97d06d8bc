// scanner-tui: the program entry, read as the steps of start-up.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "app/args.hpp"
#include "app/crash_handler.hpp"
#include "app/feed_task.hpp"
#include "app/job_control.hpp"
#include "app/main_loop.hpp"
#include "app/runtime.hpp"
#include "app/terminal_session.hpp"
#include "feed/market_state.hpp"
#include "transport/program_roots.hpp"
#include "tui/ansi_backend.hpp"
#include "tui/input_reader.hpp"
#include "tui/terminal.hpp"

namespace {

// How the main body ended: the exit status, and for an error the text that
// goes after "Error: " once the terminal is back and the runtime stopped.
struct BodyEnd {
  int status = 0;
  std::optional<std::string> error;
};

BodyEnd failed(const scanner::AppError& error) {
  return {1, error.description()};
}

BodyEnd main_body(const boost::asio::any_io_executor& executor, int argc, char* argv[]) {
  // Settings: help, version and usage errors end here, on the plain console.
  auto args = scanner::parse_args(argc, argv);
  if (!args) {
    return {args.error(), std::nullopt};
  }
  // The settings hold the key now; the process list shows it no longer.
  scanner::hide_api_key(argc, argv);

  // From here on, a crash or a signal to end puts the terminal back first.
  scanner::install_crash_handler();
  scanner::install_exit_signal_handlers();

  // Raw mode, the alternate screen and mouse reporting. Every way
  // out below puts them back, the error exits included.
  auto session = scanner::TerminalSession::enter(STDIN_FILENO, STDOUT_FILENO);
  if (!session) {
    return failed({"preparing the terminal", session.error()});
  }

  // The full-screen terminal; discarding it shows the cursor again.
  tui::AnsiBackend backend(STDOUT_FILENO);
  auto terminal = tui::Terminal::create(backend);
  if (!terminal) {
    return failed({"creating the terminal", terminal.error()});
  }

  // Stopped by the shell and continued: taken between two frames, with the
  // terminal handed back and taken again.
  scanner::JobControl job_control(*session, *terminal, STDIN_FILENO);

  // The one market state, shared with the feed task.
  const scanner::SharedMarketState state = scanner::make_shared_market_state(args->max_rows);

  // The feed task, detached: it runs until the runtime shuts down.
  scanner::start_feed_task(executor, *args, state, &scanner::program_roots);

  // The main loop, until a key asks to quit.
  tui::InputReader input(STDIN_FILENO, job_control.wake_fd());
  const auto between_frames = [&job_control] { return job_control.settle(); };
  if (auto looped = scanner::run_main_loop(*terminal, backend, input, state, between_frames);
      !looped) {
    return failed(looped.error());
  }

  // Quit: raw mode off, the alternate screen left, mouse reporting off, then
  // the cursor shown through the terminal that hid it.
  if (auto put_back = scanner::put_terminal_back(*session, *terminal); !put_back) {
    return failed(put_back.error());
  }
  return {0, std::nullopt};
}

}  // namespace

int main(int argc, char* argv[]) {
  // The runtime: worker threads for the feed and its network machinery.
  auto runtime = scanner::Runtime::start();
  if (!runtime) {
    std::cerr << "Failed building the Runtime: " << runtime.error() << std::endl;
    std::abort();
  }

  // The main body on this thread, never yielding to the runtime.
  const BodyEnd end = main_body(runtime->executor(), argc, argv);

  // The feed task is dropped wherever it waits; nothing is sent. The process
  // then ends without joining anything: a worker or the runtime's lookup
  // thread may be inside a name lookup that does not answer for a long
  // while, and the terminal is already back.
  runtime->stop();
  if (end.error) {
    std::cerr << "Error: " << *end.error << '\n';
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);  // the C streams under them
  std::_Exit(end.status);
}
