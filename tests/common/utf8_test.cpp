/*
 * Checks UTF-8 decoding, encoding and validation against fixed byte sequences and against each
 * other. One test encodes every scalar value and decodes it back; the others place malformed or
 * cut-off bytes among good ones. The decoder gives a status and a length, so that wrong input can
 * be told from input that has merely ended too soon.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace scanner {
namespace {

using Status = DecodedChar::Status;

TEST(Utf8, DecodesTheFirstCharacterOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::string_view text;
    Status status;
    char32_t ch;  // when Ok
    std::size_t length;
  };
  // For Invalid the length covers the bytes to drop: E2 82 followed by x gives 2, so x can still
  // be read as the next character. Incomplete means that the bytes so far could begin a character,
  // and the length is the number of bytes present.
  const Case cases[] = {
      {"ascii", "a!", Status::Ok, U'a', 1},
      {"two bytes", "\xC3\xA9x", Status::Ok, U'\u00E9', 2},
      {"three bytes", "\xE2\x82\xAC", Status::Ok, U'\u20AC', 3},
      {"four bytes", "\xF0\x9F\x98\x80", Status::Ok, U'\U0001F600', 4},
      {"last scalar", "\xF4\x8F\xBF\xBF", Status::Ok, U'\U0010FFFF', 4},
      {"lone continuation", "\x80", Status::Invalid, 0, 1},
      {"overlong two bytes", "\xC0\xAF", Status::Invalid, 0, 1},
      {"overlong three bytes", "\xE0\x9F\xBF", Status::Invalid, 0, 1},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", Status::Invalid, 0, 1},
      {"surrogate", "\xED\xA0\x80", Status::Invalid, 0, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Status::Invalid, 0, 1},
      {"lead byte F5", "\xF5\x80\x80\x80", Status::Invalid, 0, 1},
      // The good bytes before the bad one are dropped with the lead byte.
      {"bad third byte", "\xE2\x82x", Status::Invalid, 0, 2},
      {"bad fourth byte", "\xF0\x9F\x98x", Status::Invalid, 0, 3},
      {"cut after the lead", "\xE2", Status::Incomplete, 0, 1},
      {"cut after two of four", "\xF0\x9F", Status::Incomplete, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedChar decoded = decode_utf8(c.text);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.length, c.length);
    if (c.status == Status::Ok) {
      EXPECT_EQ(decoded.ch, c.ch);
    }
  }
}

TEST(Utf8, EveryScalarValueEncodesToWhatDecodesBack) {
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    // Surrogates are not scalar values, and the table above expects their encoded form to be
    // refused.
    if (ch >= 0xD800 && ch <= 0xDFFF)
      continue;
    std::string text;
    append_utf8(text, ch);
    ASSERT_EQ(text.size(), utf8_length(ch)) << static_cast<unsigned>(ch);
    const DecodedChar decoded = decode_utf8(text);
    ASSERT_EQ(decoded.status, Status::Ok) << static_cast<unsigned>(ch);
    ASSERT_EQ(decoded.ch, ch);
    ASSERT_EQ(decoded.length, text.size());
    ASSERT_TRUE(is_valid_utf8(text));
    // The two letters in front show that the count going back from the end stops at the
    // character's own lead byte.
    ASSERT_EQ(last_utf8_char_length("ab" + text), text.size());
  }
}

// The whole-text check skips ASCII in blocks: a bad byte must be found at
// every position of a block and after it, and a good character must not be
// taken for a bad one wherever a block boundary cuts it.
TEST(Utf8, WholeTextCheckFindsABadByteAnywhere) {
  const std::string_view inserts[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  const std::string_view bad[] = {"\x80", "\xC3", "\xED\xA0\x80", "\xFF", "\xF0\x9F\x98"};
  for (std::size_t at = 0; at < 40; ++at) {
    for (const std::string_view good : inserts) {
      const std::string text = std::string(at, 'a') + std::string(good) + std::string(9, 'b');
      EXPECT_TRUE(is_valid_utf8(text)) << "at " << at;
    }
    for (const std::string_view wrong : bad) {
      const std::string text = std::string(at, 'a') + std::string(wrong) + std::string(9, 'b');
      EXPECT_FALSE(is_valid_utf8(text)) << "at " << at;
      // Here nothing follows, so C3 and F0 9F 98 are cut off by the end of the text, whereas above
      // a letter b breaks them.
      EXPECT_FALSE(is_valid_utf8(std::string(at, 'a') + std::string(wrong))) << "at end " << at;
    }
  }
  EXPECT_TRUE(is_valid_utf8(""));
}

TEST(Utf8, ForEachCharShowsEachMalformedSequenceAsOneReplacement) {
  std::u32string seen;
  for_each_char("a\xE2\x82\xAC\xE2\x82x\xF0", [&](char32_t ch) { seen += ch; });
  // E2 82 is broken by x and gives one replacement, not two; x itself is kept, and the lone F0 at
  // the end gives the other.
  EXPECT_EQ(seen, U"a\u20AC\uFFFDx\uFFFD");
}

}  // namespace
}  // namespace scanner
