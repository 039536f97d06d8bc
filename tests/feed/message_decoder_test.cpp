#include "feed/message_decoder.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "feed/encode_ws_message.hpp"
#include "feed/reuse_sequence.hpp"
#include "feed/ws_message.hpp"
#include "shortcuts/decoder_inspection.hpp"

namespace scanner {
namespace {

void expect_same_result(const Expected<WsMessage*, DecodeError>& reused,
                        const Expected<WsMessage, DecodeError>& fresh) {
  ASSERT_EQ(reused.has_value(), fresh.has_value());
  if (fresh) {
    EXPECT_EQ(**reused, *fresh);
  } else {
    EXPECT_EQ(reused.error().reason, fresh.error().reason);
    EXPECT_EQ(reused.error().offset, fresh.error().offset);
  }
}

// What the program does with a decoded message: takes the records of a
// snapshot (leaving them empty), swaps in its old after-hours list.
void take_from(WsMessage& message) {
  if (auto* kept = std::get_if<Snapshot>(&message)) {
    std::vector<SymbolRow> taken;
    for (SymbolRow& record : kept->symbols)
      taken.push_back(std::move(record));
  } else if (auto* list = std::get_if<AfterHoursGainers>(&message)) {
    std::vector<AhRow> old_list{AhRow{.sym = "OLD", .name = "An Old After-Hours Name"}};
    std::swap(list->symbols, old_list);
  }
}

TEST(MessageDecoder, ReusedGivesWhatAFreshDecodeGives) {
  for (const bool taken_by_user : {false, true}) {
    SCOPED_TRACE(taken_by_user ? "records taken after each message" : "records left in place");
    MessageDecoder decoder;
    int position = 0;
    for (const std::string& text : message_sequence()) {
      SCOPED_TRACE(position++);
      auto reused = decoder.decode(text);
      expect_same_result(reused, decode_ws_message(text));
      if (reused && taken_by_user)
        take_from(**reused);
    }
  }
}

TEST(MessageDecoder, EveryOrderOfTheSequenceGivesWhatAFreshDecodeGives) {
  // Each message decoded right after each other one: any record that a
  // message leaves behind meets every message that may come next.
  const std::vector<std::string> texts = message_sequence();
  for (std::size_t first = 0; first < texts.size(); ++first) {
    for (std::size_t second = 0; second < texts.size(); ++second) {
      SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
      MessageDecoder decoder;
      (void)decoder.decode(texts[first]);
      expect_same_result(decoder.decode(texts[second]), decode_ws_message(texts[second]));
    }
  }
}

// A reused record's texts are cut to size and copied over in place when the
// new text is no longer: every length, written over every other, must leave
// exactly the new text (the copy takes pieces of 1, 4, 8 and 16 bytes).
TEST(MessageDecoder, TextsOfEveryLengthWriteOverEveryOther) {
  constexpr std::size_t LONGEST = 40;
  const auto text_of = [](std::size_t length, char first) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(static_cast<char>(first + i % 26));
    return text;
  };
  const auto update = [](const std::string& sym, const std::string& name) {
    return encode_ws_message(Update{{SymbolRow{.sym = sym, .name = name}}});
  };
  for (std::size_t before = 0; before <= LONGEST; ++before) {
    MessageDecoder decoder;
    for (std::size_t after = 0; after <= LONGEST; ++after) {
      SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(after));
      ASSERT_TRUE(decoder.decode(update(text_of(before + 1, 'a'), text_of(before, 'A'))));
      const auto decoded = decoder.decode(update(text_of(after + 1, 'b'), text_of(after, 'B')));
      ASSERT_TRUE(decoded);
      const SymbolRow& row = std::get<Update>(**decoded).symbols.at(0);
      EXPECT_EQ(row.sym, text_of(after + 1, 'b'));
      EXPECT_EQ(row.name, text_of(after, 'B'));
    }
  }
}

// A snapshot's records kept as spares through a session of small updates
// would double the memory the rows take: the decoder keeps about as many
// spares as the last list had, and at least enough for lists that vary.
TEST(MessageDecoder, KeepsAboutAsManyRecordsAsTheLastListNeeds) {
  const auto rows = [](std::size_t count) {
    std::vector<SymbolRow> records(count);
    for (std::size_t i = 0; i < count; ++i) {
      records[i].sym = "S" + std::to_string(i);
      records[i].name = "A Name Long Enough To Own Memory";
    }
    return records;
  };
  MessageDecoder decoder;
  ASSERT_TRUE(decoder.decode(encode_ws_message(Snapshot{rows(5000)})));
  EXPECT_EQ(MessageDecoderInspection::kept_symbol_records(decoder), 5000U);

  ASSERT_TRUE(decoder.decode(encode_ws_message(Update{rows(10)})));
  EXPECT_LE(MessageDecoderInspection::kept_symbol_records(decoder), 10U + 1024U);

  ASSERT_TRUE(decoder.decode(encode_ws_message(Update{rows(3000)})));
  ASSERT_TRUE(decoder.decode(encode_ws_message(Update{rows(2000)})));
  EXPECT_EQ(MessageDecoderInspection::kept_symbol_records(decoder),
            3000U);  // the 2,000 and 1,000 spares

  const auto again = decoder.decode(encode_ws_message(Snapshot{rows(5000)}));
  ASSERT_TRUE(again);
  EXPECT_EQ(**again, WsMessage{Snapshot{rows(5000)}});
}

}  // namespace
}  // namespace scanner
