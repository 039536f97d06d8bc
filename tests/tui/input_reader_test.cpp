#include "tui/input_reader.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fd_pair.hpp"
#include "input_events.hpp"

namespace tui {
namespace {

using testing::ch;
using testing::key;

TEST(InputReader, ReadsEventsFromADescriptor) {
  testing::FdPair pipe;
  InputReader reader(pipe.read_end());
  using std::chrono::milliseconds;

  auto ready = reader.poll(milliseconds(0));
  ASSERT_TRUE(ready);
  EXPECT_FALSE(*ready);

  pipe.write("q\x1b[B");
  ready = reader.poll(milliseconds(1000));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(*ready);
  auto event = reader.read();
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, ch('q'));
  event = reader.read();
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, key(KeyCode::Down));

  pipe.close_write_end();
  ready = reader.poll(milliseconds(1000));
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error(), end_of_input_error());
  EXPECT_FALSE(reader.read());
}

// What the reader makes of bytes written in two pieces, the second `gap`
// after the reader took the first.
std::vector<Event> read_split(std::string_view first, std::chrono::milliseconds gap,
                              std::string_view second) {
  testing::FdPair pipe;
  InputReader reader(pipe.read_end());
  std::vector<Event> events;
  const auto collect = [&](std::chrono::milliseconds wait) {
    for (auto ready = reader.poll(wait); ready && *ready; ready = reader.poll(wait)) {
      events.push_back(*reader.read());
      wait = std::chrono::milliseconds(0);
    }
  };
  pipe.write(first);
  collect(std::chrono::milliseconds(0));
  std::this_thread::sleep_for(gap);
  pipe.write(second);
  collect(std::chrono::milliseconds(1000));
  return events;
}

TEST(InputReader, AReadableWakeDescriptorEndsTheWaitButInputComesFirst) {
  testing::FdPair input, wake;
  InputReader reader(input.read_end(), wake.read_end());
  wake.write("!");

  // Far longer than any wait the test could be kept waiting by a busy machine.
  constexpr std::chrono::seconds long_wait(30);
  const auto started = std::chrono::steady_clock::now();
  auto ready = reader.poll(long_wait);
  ASSERT_TRUE(ready);
  EXPECT_FALSE(*ready);
  EXPECT_LT(std::chrono::steady_clock::now() - started, long_wait);

  input.write("q");
  ready = reader.poll(long_wait);
  ASSERT_TRUE(ready);
  ASSERT_TRUE(*ready);
  EXPECT_EQ(*reader.read(), ch('q'));
}

TEST(InputReader, SequenceSplitAcrossReadsByAShortGapIsOneKey) {
  EXPECT_EQ(read_split("\x1b", std::chrono::milliseconds(15), "[B"),
            (std::vector<Event>{key(KeyCode::Down)}));
}

TEST(InputReader, EscFollowedLateByMoreIsTheEscKey) {
  EXPECT_EQ(read_split("\x1b", std::chrono::milliseconds(120), "[B"),
            (std::vector<Event>{key(KeyCode::Esc), ch('['), ch('B')}));
}

TEST(InputReader, HeldInputExpiresWithinAWait) {
  struct Case {
    const char* name;
    std::string bytes;
    Event event;
  };
  const Case cases[] = {
      {"lone Esc", "\x1b", key(KeyCode::Esc)},
      {"paste without its end mark", "\x1b[200~q2", PasteEvent{"q2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FdPair pipe;
    InputReader reader(pipe.read_end());
    pipe.write(c.bytes);
    const auto ready = reader.poll(std::chrono::milliseconds(2000));
    ASSERT_TRUE(ready);
    ASSERT_TRUE(*ready);
    EXPECT_EQ(*reader.read(), c.event);
    pipe.write("q");
    EXPECT_EQ(*reader.read(), ch('q')) << "later keys are keys";
  }
}

}  // namespace
}  // namespace tui
