#include "app/terminal_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace scanner {
namespace {

// A pseudo-terminal: the program side, and the side a terminal emulator would
// read the program's output from.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    EXPECT_EQ(::openpty(&emulator_, &program_, nullptr, nullptr, nullptr), 0);
    ::fcntl(emulator_, F_SETFL, ::fcntl(emulator_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    ::close(program_);
    ::close(emulator_);
  }
  int program_side() const { return program_; }

  bool line_input() const {
    termios settings{};
    ::tcgetattr(program_, &settings);
    return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
  }

  // Everything written by the program since the last call.
  std::string output() {
    std::string bytes;
    char chunk[256];
    pollfd readable{emulator_, POLLIN, 0};
    while (::poll(&readable, 1, 100) > 0) {
      const ssize_t count = ::read(emulator_, chunk, sizeof chunk);
      if (count <= 0) {
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return bytes;
  }

 private:
  int emulator_ = -1;
  int program_ = -1;
};

// The alternate screen with auto-wrap off; mouse presses and the wheel (no
// motion) in the SGR encoding; bracketed paste. Then all of it undone.
const std::string ENTERED = "\x1b[?1049h\x1b[?7l\x1b[?1000h\x1b[?1006h\x1b[?2004h";
const std::string LEFT = "\x1b[?1049l\x1b[?7h\x1b[?2004l\x1b[?1006l\x1b[?1000l";

TEST(TerminalSession, LeaveRestoresEverythingOnce) {
  PseudoTerminal pty;
  {
    auto session = TerminalSession::enter(pty.program_side(), pty.program_side());
    ASSERT_TRUE(session);
    EXPECT_FALSE(pty.line_input());
    EXPECT_EQ(pty.output(), ENTERED);

    EXPECT_FALSE(session->leave());
    EXPECT_TRUE(pty.line_input());
    EXPECT_EQ(pty.output(), LEFT);
  }
  EXPECT_EQ(pty.output(), "") << "the end of a left session writes nothing";
}

TEST(TerminalSession, AnErrorExitRestoresTheTerminalAndShowsTheCursor) {
  PseudoTerminal pty;
  {
    auto session = TerminalSession::enter(pty.program_side(), pty.program_side());
    ASSERT_TRUE(session);
    pty.output();
  }
  EXPECT_TRUE(pty.line_input());
  EXPECT_EQ(pty.output(), LEFT + std::string(tui::SHOW_CURSOR));
}

TEST(TerminalSession, FailsWithoutATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const auto session = TerminalSession::enter(fds[0], fds[1]);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), std::errc::inappropriate_io_control_operation);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace scanner
