#pragma once
// Putting the terminal back when the process ends abnormally: an uncaught
// exception, a fatal signal, or a request to terminate.

namespace scanner {

// The terminal the handlers put back (its output descriptor), or -1 while
// there is nothing to put back: before it is prepared and once restored.
void set_terminal_in_use(int output_fd) noexcept;

// Uncaught exceptions and SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: the
// terminal is put back (raw mode off, alternate screen left, mouse reporting
// and bracketed paste off, cursor shown), then the failure goes on to the handler installed
// before, which reports it.
void install_crash_handler();

// SIGTERM, SIGHUP, SIGINT and SIGQUIT: the terminal is put back and the
// process ends with status 128 + the signal number.
void install_exit_signal_handlers();

}  // namespace scanner
