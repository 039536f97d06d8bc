/*
 * Turns a descriptor's bytes into a queue of events. poll() and read() loop around
 * wait_and_decode(), which makes one pass: expire what the decoder has held too long, wait, read
 * once and queue the decoded events in ready_. A pass may succeed and queue nothing, so both
 * callers test ready_ again after it.
 */
#include "tui/input_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

namespace tui {

namespace {

class InputErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tui.input"; }
  std::string message(int) const override { return "the terminal's input was closed"; }
};

}  // namespace

std::error_code end_of_input_error() {
  // Error codes point to their category and compare it by address, so one object must serve and
  // outlive them all.
  static const InputErrorCategory category;
  // The value must not be zero, or the callers' tests would take the end of input for success.
  return {1, category};
}

scanner::Expected<bool, std::error_code> InputReader::poll(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Even a zero timeout makes one pass, so bytes already waiting are decoded.
  while (ready_.empty()) {
    bool woken = false;
    if (const std::error_code error = wait_and_decode(deadline, &woken))
      return scanner::Unexpected{error};
    if (woken || Clock::now() >= deadline)
      break;
  }
  return !ready_.empty();
}

scanner::Expected<Event, std::error_code> InputReader::read() {
  while (ready_.empty()) {
    if (const std::error_code error = wait_and_decode(std::nullopt))
      return scanner::Unexpected{error};
  }
  Event event = std::move(ready_.front());
  ready_.pop_front();
  return event;
}

std::optional<InputReader::Clock::time_point> InputReader::expiry() const {
  switch (decoder_.waiting()) {
    case InputDecoder::Waiting::EscKey:
      return last_input_ + ESC_SEQUENCE_TIMEOUT;
    case InputDecoder::Waiting::PasteEnd:
      return last_input_ + PASTE_IDLE_TIMEOUT;
    case InputDecoder::Waiting::Nothing:
      break;
  }
  return std::nullopt;
}

void InputReader::expire_if_due(Clock::time_point now) {
  if (const auto due = expiry(); due && now >= *due)
    take(decoder_.expire());
}

void InputReader::take(std::vector<Event> events) {
  for (Event& event : events)
    ready_.push_back(std::move(event));
}

std::error_code InputReader::wait_and_decode(std::optional<Clock::time_point> deadline,
                                             bool* woken) {
  expire_if_due(Clock::now());
  if (!ready_.empty())
    return {};

  std::optional<Clock::time_point> wake = deadline;
  if (const auto due = expiry())
    wake = wake ? std::min(*wake, *due) : *due;
  int wait_ms = -1;
  if (wake) {
    // Rounded up: poll never returns before the time, so a wait that ends
    // early cannot turn into a loop of zero-timeout polls.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
    // A time already past gives 0, 20.3 ms gives 21, and anything above a minute is cut to one;
    // the callers' loops then wait again.
    wait_ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
  }

  // A negative descriptor is not watched.
  std::array<pollfd, 2> watched{{{fd_, POLLIN, 0}, {woken ? wake_fd_ : -1, POLLIN, 0}}};
  const int ready = ::poll(watched.data(), watched.size(), wait_ms);
  if (ready < 0)
    return errno == EINTR ? std::error_code{} : std::error_code{errno, std::system_category()};
  if (ready == 0) {
    expire_if_due(Clock::now());
    return {};
  }
  const pollfd& readable = watched[0];
  if ((readable.revents & POLLNVAL) != 0)
    return std::make_error_code(std::errc::bad_file_descriptor);
  // A hang-up or error on fd_ sets revents too and goes on to the read below, which tells what
  // happened.
  if (readable.revents == 0) {
    // Only the wake descriptor is ready; bytes, when there are, come first.
    if ((watched[1].revents & POLLIN) == 0)
      return std::make_error_code(std::errc::bad_file_descriptor);
    *woken = true;
    return {};
  }

  std::array<char, 4096> bytes;
  const ssize_t count = ::read(fd_, bytes.data(), bytes.size());
  if (count == 0)
    return end_of_input_error();
  if (count < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
      return {};
    return {errno, std::system_category()};
  }
  // last_input_ must still hold the previous read's time here, since expiry() counts from it. With
  // an Esc held since 0 ms, "[A" read at 30 ms completes the Up key; read at 70 ms, it gives Esc,
  // '[' and 'A', in that order.
  const auto now = Clock::now();
  // Bytes that come after the time allowed belong to no held sequence.
  expire_if_due(now);
  take(decoder_.feed({bytes.data(), static_cast<std::size_t>(count)}));
  last_input_ = now;
  return {};
}

}  // namespace tui
