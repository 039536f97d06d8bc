#pragma once
// How many terminal cells text takes, and Unicode-aware upper-casing.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/utf8.hpp"

namespace tui {

// Cells taken by one character: 2 for East Asian wide and fullwidth
// characters and emoji shown as emoji by default; 0 for combining marks,
// format characters (zero-width space, joiners), conjoining Hangul vowels and
// finals, and control characters; 1 otherwise.
int char_width(char32_t ch);

// C0 and C1 control characters and DEL: never drawn, they would steer the
// terminal instead.
constexpr bool is_control(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}

// Format characters that are never drawn: the bidirectional controls (which
// could make one symbol show as another), zero-width spaces and joiners, and
// the soft hyphen, which some terminals draw one cell wide while the width
// tables say zero.
constexpr bool is_hidden_format(char32_t ch) {
  switch (ch) {
    case 0x00AD:  // soft hyphen
    case 0x061C:  // Arabic letter mark
    case 0x200B:  // zero-width space
    case 0x200C:  // zero-width non-joiner
    case 0x200D:  // zero-width joiner
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
    case 0x2060:  // word joiner
    case 0xFEFF:  // zero-width no-break space
      return true;
    default:
      // Embeddings, overrides and isolates with their terminators.
      return (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069);
  }
}

// Combining marks kept on one cell: a letter with thousands of accents costs
// no more than a short text.
inline constexpr std::size_t MAX_MARKS_PER_CELL = 4;

// The start of a text that fits a number of cells, and the cells it takes.
struct FittedText {
  std::string_view text;
  std::size_t width = 0;
};

// Lays UTF-8 `text` out into at most `max_width` cells, the way it is drawn:
// control characters and hidden format characters are dropped, malformed
// bytes show as U+FFFD, a zero-width character joins the cell before it (up
// to MAX_MARKS_PER_CELL of them; one with no cell before it is dropped), and
// the text ends before the first character that does not fit whole.
// `visit(ch, width)` is called for each character kept: width 1 or 2 starts
// a cell, 0 joins the last one. Returns the part of `text` laid out.
template <class Visit>
FittedText lay_out_cells(std::string_view text, std::size_t max_width, Visit&& visit) {
  std::size_t used = 0, width = 0, marks = 0;
  bool in_cell = false;
  while (used < text.size()) {
    // A full width can take nothing more that shows.
    if (width == max_width && (!in_cell || marks == MAX_MARKS_PER_CELL))
      break;
    // Printable ASCII, most of any screen, is one byte and one cell: no
    // decoding, no lookup.
    if (const auto byte = static_cast<unsigned char>(text[used]); byte >= 0x20 && byte < 0x7F) {
      if (width == max_width)
        break;
      visit(char32_t{byte}, 1);
      ++width;
      marks = 0;
      in_cell = true;
      ++used;
      continue;
    }
    const scanner::DecodedChar decoded = scanner::decode_utf8(text.substr(used));
    const char32_t ch = decoded.status == scanner::DecodedChar::Status::Ok ? decoded.ch : U'\uFFFD';
    const int ch_width = is_control(ch) || is_hidden_format(ch) ? -1 : char_width(ch);
    if (ch_width > 0) {
      if (width + static_cast<std::size_t>(ch_width) > max_width)
        break;
      visit(ch, ch_width);
      width += static_cast<std::size_t>(ch_width);
      marks = 0;
      in_cell = true;
    } else if (ch_width == 0 && in_cell && marks < MAX_MARKS_PER_CELL) {
      visit(ch, 0);
      ++marks;
    }
    used += decoded.length;
  }
  return {text.substr(0, used), width};
}

// The start of UTF-8 `text` that fits in `max_width` cells, as lay_out_cells
// lays it out: cut a text to its column with this before building its cells.
FittedText fit_to_width(std::string_view utf8, std::size_t max_width);

// Cells taken by UTF-8 `text`; each malformed byte sequence counts as one
// replacement character (1 cell).
std::size_t text_width(std::string_view utf8);

// Full Unicode upper-casing, language-neutral: a letter may become several
// ("ß" becomes "SS"). Malformed sequences become U+FFFD.
std::string to_upper(std::string_view utf8);

}  // namespace tui
