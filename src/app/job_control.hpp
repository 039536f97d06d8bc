#pragma once
// Stopping and continuing as a job of a shell: SIGTSTP (a shell's suspend,
// kill -TSTP, a multiplexer's job control), SIGTTIN and SIGTTOU sent by
// hand, and SIGCONT. The program holds these signals blocked on every thread
// and takes them between two frames, so that a stop never cuts a frame short
// and the terminal is back in the shell's hands before the process stops.

#include <signal.h>

#include <array>

#include "app/app_error.hpp"
#include "app/terminal_session.hpp"
#include "common/expected.hpp"
#include "tui/terminal.hpp"

namespace scanner {

inline constexpr std::array JOB_CONTROL_SIGNALS{SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

class JobControl {
 public:
  // Holds the job-control signals blocked on the calling thread (the main
  // thread; the workers hold them from birth) until the process ends. A stop
  // signal the program was started with ignored stays ignored. `input_fd` is
  // the terminal whose foreground the program needs before it takes the
  // terminal back.
  JobControl(TerminalSession& session, tui::Terminal& terminal, int input_fd);
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;
  ~JobControl();

  // Readable while a job-control signal waits for settle(), for the event
  // wait to end at once; -1 when the system could not provide one, and the
  // signal then waits for the end of the event wait.
  int wake_fd() const { return wake_fd_; }

  // Takes the job-control signals that came since the last call. A stop puts
  // the terminal back as on quit and stops the process with that signal.
  // Once the process continues (also after the uncatchable SIGSTOP) every
  // mode goes on again, in the foreground only, and the next frame is
  // painted in full. A process continued in the background stops again
  // (SIGTTOU) until it is brought to the foreground.
  Expected<Ok, AppError> settle();

 private:
  Expected<Ok, AppError> resume();

  TerminalSession* session_;
  tui::Terminal* terminal_;
  int input_fd_;
  sigset_t held_{};
  int wake_fd_ = -1;
};

}  // namespace scanner
