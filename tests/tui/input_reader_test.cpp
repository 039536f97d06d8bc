/*
 * Writes raw terminal bytes into a pipe and checks which events an InputReader makes of them. A
 * test polls for a result that is an event ready, nothing yet, or an error, and then takes events
 * with read. Several tests depend on real time, because the wait after an Esc byte decides whether
 * it is a key or the start of a sequence.
 */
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

  // Nothing has been written yet: poll still succeeds and holds false, which keeps "no event"
  // apart from an error.
  auto ready = reader.poll(milliseconds(0));
  ASSERT_TRUE(ready);
  EXPECT_FALSE(*ready);

  // One write carries a plain key and a whole arrow sequence, so the second read below needs no
  // poll before it.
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

  // Both events are taken by now, so closing the pipe leaves poll nothing to deliver but the end
  // of input, as an error.
  pipe.close_write_end();
  ready = reader.poll(milliseconds(1000));
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error(), end_of_input_error());
  EXPECT_FALSE(reader.read());
}

struct SplitRead {
  std::vector<Event> events;
  std::chrono::milliseconds gap;  // as it happened: a busy machine lengthens it
};

// What the reader makes of bytes written in two pieces, the second `gap`
// after the reader took the first.
SplitRead read_split(std::string_view first, std::chrono::milliseconds gap,
                     std::string_view second) {
  testing::FdPair pipe;
  InputReader reader(pipe.read_end());
  std::vector<Event> events;
  const auto collect = [&](std::chrono::milliseconds wait) {
    // The full wait applies to the first event alone; after it the wait drops to zero, so the loop
    // takes what is ready and stops at the first false or error.
    for (auto ready = reader.poll(wait); ready && *ready; ready = reader.poll(wait)) {
      events.push_back(*reader.read());
      wait = std::chrono::milliseconds(0);
    }
  };
  pipe.write(first);
  collect(std::chrono::milliseconds(0));
  // Taken after the reader has polled the first piece, so the measured gap covers the sleep and
  // whatever delay the machine adds before the second write is done.
  const auto taken = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(gap);
  pipe.write(second);
  const auto written = std::chrono::steady_clock::now();
  collect(std::chrono::milliseconds(1000));
  return {events, std::chrono::duration_cast<std::chrono::milliseconds>(written - taken)};
}

TEST(InputReader, SequenceSplitAcrossReadsByAShortGapIsOneKey) {
  // A gap that a loaded machine stretched towards the time allowed proves
  // nothing (the reader may look later still): such a try is made again, a
  // bounded number of times.
  constexpr int TRIES = 5;
  for (int attempt = 1; attempt <= TRIES; ++attempt) {
    const SplitRead split = read_split("\x1b", std::chrono::milliseconds(15), "[B");
    if (split.gap >= ESC_SEQUENCE_TIMEOUT / 2) {
      continue;
    }
    EXPECT_EQ(split.events, (std::vector<Event>{key(KeyCode::Down)})) << split.gap.count() << " ms";
    return;
  }
  GTEST_SKIP() << "the machine never wrote the second piece in time";
}

TEST(InputReader, EscFollowedLateByMoreIsTheEscKey) {
  EXPECT_EQ(read_split("\x1b", std::chrono::milliseconds(120), "[B").events,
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
    // Both inputs are incomplete and nothing more is written, so poll has to return an event once
    // the held bytes expire, not sleep through its two seconds.
    const auto ready = reader.poll(std::chrono::milliseconds(2000));
    ASSERT_TRUE(ready);
    ASSERT_TRUE(*ready);
    EXPECT_EQ(*reader.read(), c.event);
    // After the unfinished paste this must not be added to the pasted text.
    pipe.write("q");
    EXPECT_EQ(*reader.read(), ch('q')) << "later keys are keys";
  }
}

}  // namespace
}  // namespace tui
