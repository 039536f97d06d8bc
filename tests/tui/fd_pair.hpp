#pragma once
// A pipe whose ends close themselves, for tests of code that writes to or
// reads from a file descriptor.

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tui::testing {

class FdPair {
 public:
  FdPair() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read_end_ = fds[0];
      write_end_ = fds[1];
    }
  }
  FdPair(const FdPair&) = delete;
  FdPair& operator=(const FdPair&) = delete;
  ~FdPair() {
    close_write_end();
    if (read_end_ >= 0)
      ::close(read_end_);
  }

  int read_end() const { return read_end_; }
  int write_end() const { return write_end_; }
  void close_write_end() {
    if (write_end_ >= 0)
      ::close(write_end_);
    write_end_ = -1;
  }

  // Everything written so far (the pipe must hold it all).
  std::string drain() {
    std::string out;
    const int flags = ::fcntl(read_end_, F_GETFL);
    ::fcntl(read_end_, F_SETFL, flags | O_NONBLOCK);
    char chunk[4096];
    for (ssize_t n; (n = ::read(read_end_, chunk, sizeof chunk)) > 0;) {
      out.append(chunk, static_cast<std::size_t>(n));
    }
    ::fcntl(read_end_, F_SETFL, flags);
    return out;
  }

  void write(std::string_view bytes) {
    [[maybe_unused]] const auto written = ::write(write_end_, bytes.data(), bytes.size());
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

}  // namespace tui::testing
