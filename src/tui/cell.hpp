#pragma once
// One character cell of the screen: its text, display width and style.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "common/utf8.hpp"
#include "tui/style.hpp"
#include "tui/width.hpp"

namespace tui {

// The most UTF-8 bytes a cell's text takes: one character and the combining
// marks lay_out_cells keeps on it, each at most 4 bytes long.
inline constexpr std::size_t MAX_CELL_SYMBOL_BYTES =
    scanner::MAX_UTF8_CHAR_BYTES * (1 + MAX_MARKS_PER_CELL);

// A plain value with its text inline, so that a whole row of cells compares
// and copies as memory. The bytes after the text are always zero: equal cells
// are then equal byte for byte (see same_cells).
struct Cell {
  Cell() = default;
  explicit Cell(std::string_view symbol, std::uint8_t width = 1, Style style = {})
      : width(width), style(style) {
    set_symbol(symbol);
  }

  // One character (UTF-8, possibly with combining marks); empty for the cell
  // covered by the right half of a wide character.
  std::string_view symbol() const { return {text_.data(), length_}; }

  // Replaces the text. Text beyond MAX_CELL_SYMBOL_BYTES is cut before the
  // first character that does not fit whole.
  void set_symbol(std::string_view symbol);
  // Adds to the text (a combining mark), cut the same way.
  void append_symbol(std::string_view more);

  // The same for one character, encoded here: what painting text does for
  // every cell, kept free of copies.
  void set_char(char32_t ch) {
    text_ = {};
    if (ch < 0x80) {
      text_[0] = static_cast<char>(ch);
      length_ = 1;
      return;
    }
    length_ = 0;
    append_char(ch);
  }
  void append_char(char32_t ch);

 private:
  std::array<char, MAX_CELL_SYMBOL_BYTES> text_{' '};
  std::uint8_t length_ = 1;

 public:
  std::uint8_t width = 1;  // display width of the symbol: 0 (continuation), 1 or 2
  Style style{};

  friend bool operator==(const Cell&, const Cell&) = default;
};

// Defined here, as painting a frame sets the text of every cell it draws.
inline void Cell::set_symbol(std::string_view symbol) {
  text_.fill(0);
  length_ = 0;
  append_symbol(symbol);
}

inline void Cell::append_symbol(std::string_view more) {
  std::size_t taken = std::min(more.size(), text_.size() - length_);
  // Never keep half a character: back off to the start of the one cut.
  if (taken < more.size()) {
    while (taken > 0 && scanner::is_utf8_continuation(more[taken]))
      --taken;
  }
  std::copy_n(more.data(), taken, text_.data() + length_);
  length_ = static_cast<std::uint8_t>(length_ + taken);
}

inline void Cell::append_char(char32_t ch) {
  if (length_ + scanner::utf8_length(ch) > text_.size())
    return;
  length_ = static_cast<std::uint8_t>(length_ + scanner::encode_utf8(ch, text_.data() + length_));
}

static_assert(std::is_trivially_copyable_v<Cell>);
// No padding: comparing the bytes of two cells compares their values.
static_assert(std::has_unique_object_representations_v<Cell>);

}  // namespace tui
