/*
 * Exercises a ReceiveBuffer as streams use one: text is appended, taken out in pieces, and
 * whatever is left is discarded when the stream ends. Discarding hands over to a spare buffer,
 * which must come out empty and ready for the next stream's bytes.
 */
#include "transport/quic/stream_buffers.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scanner::quic {
namespace {

void append(ReceiveBuffer& buffer, std::string_view text) {
  buffer.append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string take_all(ReceiveBuffer& buffer) {
  std::string out;
  // The size is read before the call, so this takes exactly what is held at that moment and leaves
  // the buffer empty.
  buffer.take_into(out, buffer.size());
  return out;
}

TEST(ReceiveBuffer, TakesBytesInOrderAppendingToWhatTheCallerHolds) {
  ReceiveBuffer buffer;
  append(buffer, "length");
  append(buffer, "message");
  std::string out = "so far: ";
  buffer.take_into(out, 4);
  // Crosses the seam between the two appends: of 13 bytes the first take gets "leng", the second
  // "thmes", and "sage" stays.
  buffer.take_into(out, 5);
  EXPECT_EQ(out, "so far: lengthmes");
  EXPECT_EQ(buffer.size(), 4u);
  EXPECT_EQ(take_all(buffer), "sage");
  append(buffer, "next");
  EXPECT_EQ(take_all(buffer), "next");
}

// A finished stream's memory serves the next stream, but none of its unread
// bytes may: they would be read as the start of the next message.
TEST(ReceiveBuffer, ADiscardedBufferPassesOnNoneOfItsBytes) {
  struct Case {
    std::string what;
    std::size_t earlier_discard;  // bytes the spare's memory held before
    std::size_t received;
    std::size_t taken;
  };
  const std::vector<Case> cases = {
      {"unread bytes in more memory than the spare's", 0, 10'000, 10},
      {"unread bytes in less memory than the spare's", 20'000, 1'000, 10},
      {"nothing taken", 0, 5'000, 0},
      {"everything taken", 0, 5'000, 5'000},
  };
  for (const Case& c : cases) {
    ReceiveBuffer spare;
    // Zero leaves the spare newly constructed; otherwise it starts out having already been through
    // one discard.
    if (c.earlier_discard > 0) {
      ReceiveBuffer earlier;
      append(earlier, std::string(c.earlier_discard, 'e'));
      earlier.discard_into(spare);
    }
    ReceiveBuffer finished;
    append(finished, std::string(c.received, 'x'));
    std::string out;
    finished.take_into(out, c.taken);

    // The result counts the unread bytes: 10'000 received with 10 taken gives 9'990, and 0 when
    // everything was taken.
    EXPECT_EQ(finished.discard_into(spare), c.received - c.taken) << c.what;
    EXPECT_EQ(finished.size(), 0u) << c.what;
    // Goes on to the next case, as the text check below would only fail again for the same reason.
    if (spare.size() != 0) {
      ADD_FAILURE() << c.what << ": the next stream would start with " << spare.size()
                    << " stale bytes";
      continue;
    }
    append(spare, "the next message");
    EXPECT_EQ(take_all(spare), "the next message") << c.what;
  }
}

}  // namespace
}  // namespace scanner::quic
