#include "tui/width.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "common/utf8.hpp"

namespace tui {

namespace {

bool is_zero_width(UChar32 ch) {
  switch (u_charType(ch)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return true;
    default:
      break;
  }
  // Hangul vowels and finals join the preceding leading consonant's cell.
  switch (u_getIntPropertyValue(ch, UCHAR_HANGUL_SYLLABLE_TYPE)) {
    case U_HST_VOWEL_JAMO:
    case U_HST_TRAILING_JAMO:
      return true;
    default:
      return false;
  }
}

bool is_wide(UChar32 ch) {
  switch (u_getIntPropertyValue(ch, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return true;
    default:
      return u_hasBinaryProperty(ch, UCHAR_EMOJI_PRESENTATION);
  }
}

}  // namespace

int char_width(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F)
    return 1;  // printable ASCII, the common case
  // Ranges of the header's, key hints' and borders' symbols that the Unicode
  // data makes all narrow: Latin-1 (less the soft hyphen) and the Latin
  // extensions; arrows; box drawing, blocks and geometric shapes up to the
  // first emoji among them.
  if ((ch >= 0xA0 && ch <= 0x2FF && ch != 0xAD) || (ch >= 0x2190 && ch <= 0x21FF) ||
      (ch >= 0x2500 && ch <= 0x25FC))
    return 1;
  if (is_control(ch))
    return 0;
  if (ch > 0x10FFFF)
    return 1;  // shown as a replacement character
  const auto code_point = static_cast<UChar32>(ch);
  if (is_zero_width(code_point))
    return 0;
  return is_wide(code_point) ? 2 : 1;
}

std::size_t text_width(std::string_view utf8) {
  std::size_t width = 0;
  scanner::for_each_char(utf8,
                         [&](char32_t ch) { width += static_cast<std::size_t>(char_width(ch)); });
  return width;
}

FittedText fit_to_width(std::string_view utf8, std::size_t max_width) {
  return lay_out_cells(utf8, max_width, [](char32_t, int) {});
}

std::string to_upper(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  text.toUpper(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace tui
