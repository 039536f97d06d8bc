#include "app/job_control.hpp"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <ctime>
#include <system_error>

namespace scanner {
namespace {

bool ignored(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// One of `signals` that is pending, taken; 0 when none is.
int take_pending(const sigset_t& signals) {
  constexpr timespec no_wait{0, 0};
  const int signal = ::sigtimedwait(&signals, nullptr, &no_wait);
  return signal > 0 ? signal : 0;
}

bool take_pending_continue() {
  sigset_t only_continue;
  sigemptyset(&only_continue);
  sigaddset(&only_continue, SIGCONT);
  return take_pending(only_continue) == SIGCONT;
}

// Stops the process with `signal`'s default action, as if the program had
// never held it, and returns once the process continues. The kernel discards
// the stop at once when no shell could continue the process (its process
// group is orphaned).
void stop_with(int signal) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);
  // Unblocked, the signal is delivered to this thread before the call returns.
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
}

// Whether the program's process group owns the terminal; a descriptor that
// is no controlling terminal has no foreground to wait for.
bool in_foreground(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground < 0 || foreground == ::getpgrp();
}

}  // namespace

JobControl::JobControl(TerminalSession& session, tui::Terminal& terminal, int input_fd)
    : session_(&session), terminal_(&terminal), input_fd_(input_fd) {
  sigemptyset(&held_);
  for (const int signal : JOB_CONTROL_SIGNALS) {
    if (signal == SIGCONT || !ignored(signal)) {
      sigaddset(&held_, signal);
    }
  }
  ::pthread_sigmask(SIG_BLOCK, &held_, nullptr);
  wake_fd_ = ::signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK);
}

JobControl::~JobControl() {
  if (wake_fd_ >= 0) {
    ::close(wake_fd_);
  }
}

Expected<Ok, AppError> JobControl::settle() {
  bool continued = false;
  while (const int signal = take_pending(held_)) {
    if (signal != SIGCONT) {
      if (auto put_back = put_terminal_back(*session_, *terminal_); !put_back) {
        return put_back;
      }
      stop_with(signal);
    }
    continued = true;
  }
  return continued ? resume() : Expected<Ok, AppError>{Ok{}};
}

Expected<Ok, AppError> JobControl::resume() {
  // Continued in the background (bg, or kill -CONT): the terminal is the
  // shell's, so stop again as a background job touching it would.
  while (!in_foreground(input_fd_)) {
    if (auto put_back = put_terminal_back(*session_, *terminal_); !put_back) {
      return put_back;
    }
    stop_with(SIGTTOU);
    if (!take_pending_continue() && !in_foreground(input_fd_)) {
      // Never stopped: nobody is left to bring the program back.
      return Unexpected{
          AppError{"preparing the terminal", std::make_error_code(std::errc::io_error)}};
    }
  }
  if (const auto error = session_->resume()) {
    return Unexpected{AppError{"preparing the terminal", error}};
  }
  terminal_->forget_screen();
  return Ok{};
}

}  // namespace scanner
