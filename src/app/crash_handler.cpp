#include "app/crash_handler.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>

#include "tui/terminal_mode.hpp"

namespace scanner {
namespace {

// Read from signal handlers on any thread, so it must be lock-free.
std::atomic<int> terminal_in_use{-1};
static_assert(std::atomic<int>::is_always_lock_free);

std::terminate_handler previous_terminate = nullptr;
std::array<struct sigaction, NSIG> previous_actions{};

constexpr std::array FATAL_SIGNALS{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array EXIT_SIGNALS{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Room for the fatal-signal handler when the main thread's stack is what
// overflowed.
constexpr std::size_t ALTERNATE_STACK_SIZE = 64 * 1024;
alignas(16) std::array<char, ALTERNATE_STACK_SIZE> alternate_stack;

// Async-signal-safe: tcsetattr and write only. Runs once, whoever gets here
// first.
void restore_terminal_once() noexcept {
  const int fd = terminal_in_use.exchange(-1);
  if (fd < 0) {
    return;
  }
  tui::restore_terminal_async_signal_safe(fd);
  [[maybe_unused]] const auto written =
      ::write(fd, tui::SHOW_CURSOR.data(), tui::SHOW_CURSOR.size());
}

[[noreturn]] void on_terminate() {
  restore_terminal_once();
  if (previous_terminate != nullptr) {
    previous_terminate();
  }
  std::abort();
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  restore_terminal_once();
  ::sigaction(signal, &previous_actions[static_cast<std::size_t>(signal)], nullptr);
  // A fault raised by an instruction happens again when the handler returns,
  // now under the previous handler with its own details; a signal that was
  // sent has to be sent again.
  if (info == nullptr || info->si_code <= 0) {
    ::raise(signal);
  }
}

void on_exit_signal(int signal) {
  restore_terminal_once();
  ::_exit(128 + signal);
}

void use_alternate_stack_if_none() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = alternate_stack.data();
    ours.ss_size = alternate_stack.size();
    ::sigaltstack(&ours, nullptr);
  }
}

}  // namespace

void set_terminal_in_use(int output_fd) noexcept {
  terminal_in_use.store(output_fd);
}

void install_crash_handler() {
  previous_terminate = std::set_terminate(on_terminate);
  use_alternate_stack_if_none();
  for (const int signal : FATAL_SIGNALS) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &previous_actions[static_cast<std::size_t>(signal)]);
  }
}

void install_exit_signal_handlers() {
  for (const int signal : EXIT_SIGNALS) {
    struct sigaction action {};
    action.sa_handler = on_exit_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace scanner
