/*
 * Checks the measuring of characters and text in terminal cells, the cutting of text to a number
 * of cells, and upper-casing. Character widths of 0, 1 or 2 are the base, tested on samples and
 * then against ICU's property data. Text width adds them up over UTF-8, and fitting uses the same
 * measure while holding the marks on one cell to four.
 */
#include "tui/width.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>

namespace tui {
namespace {

TEST(CharWidth, ByUnicodeClass) {
  struct Case {
    const char* name;
    char32_t ch;
    int width;
  };
  // Characters that Unicode calls ambiguous in width, such as the box line, the middle dot and the
  // round shape, count as one cell. The vowel jamo counts 0 because it joins the syllable begun
  // before it.
  const Case cases[] = {
      {"ASCII letter", U'a', 1},
      {"Latin-1 letter", U'é', 1},
      {"box drawing", U'│', 1},
      {"middle dot", U'·', 1},
      {"soft hyphen", U'\u00AD', 0},
      {"geometric shape", U'●', 1},
      {"geometric shape shown as emoji", U'\u25FD', 2},
      {"CJK ideograph", U'中', 2},
      {"fullwidth letter", U'Ａ', 2},
      {"emoji presentation", U'🚀', 2},
      {"text-style emoji", U'☺', 1},
      {"combining acute", U'\u0301', 0},
      {"enclosing circle", U'\u20DD', 0},
      {"zero-width space", U'\u200B', 0},
      {"zero-width joiner", U'\u200D', 0},
      {"Hangul medial vowel", U'\u1161', 0},
      {"NUL", U'\0', 0},
      {"escape", U'\x1b', 0},
      {"DEL", U'\x7f', 0},
      {"C1 control", U'\u009B', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(char_width(c.ch), c.width);
  }
}

// The ranges answered without a lookup agree with the Unicode data: the
// width rules applied through ICU to every character up to the CJK blocks.
TEST(CharWidth, ShortcutsAgreeWithTheUnicodeData) {
  const auto looked_up = [](char32_t ch) {
    const auto code_point = static_cast<UChar32>(ch);
    if (is_control(ch))
      return 0;
    switch (u_charType(code_point)) {
      case U_NON_SPACING_MARK:
      case U_ENCLOSING_MARK:
      case U_FORMAT_CHAR:
        return 0;
      default:
        break;
    }
    const auto hangul = u_getIntPropertyValue(code_point, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO)
      return 0;
    const auto east_asian = u_getIntPropertyValue(code_point, UCHAR_EAST_ASIAN_WIDTH);
    return east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ||
                   u_hasBinaryProperty(code_point, UCHAR_EMOJI_PRESENTATION)
               ? 2
               : 1;
  };
  // Stops short of U+3000, so 12,288 characters are compared. The cast makes a failing code point
  // print as a hexadecimal number.
  for (char32_t ch = 0; ch < 0x3000; ++ch)
    ASSERT_EQ(char_width(ch), looked_up(ch)) << "U+" << std::hex << std::uint32_t{ch};
}

TEST(TextWidth, AddsCharacterWidths) {
  EXPECT_EQ(text_width(""), 0u);
  EXPECT_EQ(text_width("AAPL"), 4u);
  EXPECT_EQ(text_width("中文ab"), 6u);
  EXPECT_EQ(text_width("e\u0301"), 1u);
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  EXPECT_EQ(text_width("a\xff"
                       "b"),
            3u);                          // a malformed byte shows as one replacement character
  // Two of the three bytes of 中 give one replacement character together, not one per byte.
  EXPECT_EQ(text_width("\xe4\xb8"), 1u);  // so does a cut-off character
}

TEST(FitToWidth, TheStartOfATextThatFits) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max_width;
    std::string fitted;
    std::size_t width;
  };
  std::string accents;
  for (int i = 0; i < 1000; ++i)
    accents += "\u0301";
  // Fitting stops at the first character without room and does not look further: in a中b with 2
  // cells, a leaves one cell and 中 needs two, so the result is a with width 1, and b is not pulled
  // forward. Of the 1000 accents four stay, and the text ends there.
  const Case cases[] = {
      {"fits whole", "abc", 5, "abc", 3},
      {"cut before the first character that does not fit", "abcdef", 3, "abc", 3},
      {"a wide character fits whole or not at all", "a中b", 2, "a", 1},
      {"marks after the last cell go with it", "ab\u0301", 2, "ab\u0301", 2},
      {"hidden format characters take no cells", "\u202Eab\u200Bc", 3, "\u202Eab\u200Bc", 3},
      {"a full width with all its marks takes nothing more", "a" + accents + "b", 1,
       "a\u0301\u0301\u0301\u0301", 1},
      {"no room", "abc", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FittedText fitted = fit_to_width(c.text, c.max_width);
    EXPECT_EQ(fitted.text, c.fitted);
    EXPECT_EQ(fitted.width, c.width);
  }
}

TEST(ToUpper, FullUnicodeMapping) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // One letter can become two, so the result may have more letters than the input: ß gives SS and
  // the ligature ﬁ gives FI.
  const Case cases[] = {
      {"app", "APP"},  {"straße", "STRASSE"},    {"éclair", "ÉCLAIR"},
      {"ﬁne", "FINE"}, {"istanbul", "ISTANBUL"},  // no Turkish dotted capital I
      {"", ""},        {"AAPL 2x", "AAPL 2X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(to_upper(c.input), c.expected);
  }
}

}  // namespace
}  // namespace tui
