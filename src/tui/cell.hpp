#pragma once
// One character cell of the screen: its text, display width and style, in
// sixteen bytes, so that a frame's buffers take little memory to blank,
// paint and compare.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "common/utf8.hpp"
#include "tui/cell_style.hpp"
#include "tui/spilled_symbols.hpp"
#include "tui/style.hpp"

namespace tui {

// A plain value. A text of up to INLINE_SYMBOL_BYTES, what nearly every cell
// holds, is kept inside the cell with the bytes after it zero, so equal cells
// of such texts are equal byte for byte (see same_cells). A longer text (a
// character with several marks) is spilled: it lives in the SpilledSymbols
// of the buffer that painted it, and the cell holds its address. A cell is
// therefore good for as long as that buffer is neither reset nor destroyed;
// Buffer::set_cell copies a cell into another buffer with its text.
struct alignas(8) Cell {
  static constexpr std::size_t INLINE_SYMBOL_BYTES = 8;

  Cell() = default;
  // A cell made on its own keeps its text inline: a text longer than
  // INLINE_SYMBOL_BYTES is cut before the first character that does not fit.
  explicit Cell(std::string_view symbol, std::uint8_t width = 1, Style style = {})
      : text_{}, length_(0), width(width), style_(style) {
    const std::size_t taken = fitting(symbol, 0, INLINE_SYMBOL_BYTES);
    std::copy_n(symbol.data(), taken, text_.data());
    length_ = static_cast<std::uint8_t>(taken & LENGTH_MASK);
  }

  // One character (UTF-8, possibly with combining marks); empty for the cell
  // covered by the right half of a wide character.
  std::string_view symbol() const {
    if (!spilled())
      return {text_.data(), length_};
    return {std::bit_cast<const char*>(text_), length_};
  }

  // Replaces the text (which must not be this cell's own inline text). Text
  // beyond MAX_CELL_SYMBOL_BYTES is cut before the first character that does
  // not fit whole; a text too long to keep inline goes to `store`.
  void set_symbol(std::string_view symbol, SpilledSymbols& store) {
    clear_symbol();
    append_symbol(symbol, store);
  }
  // Adds to the text (a combining mark), cut and stored the same way.
  void append_symbol(std::string_view more, SpilledSymbols& store);
  // The text of the right half of a wide character.
  void clear_symbol() {
    text_ = {};
    length_ = 0;
  }

  // The same for one character, encoded here: what painting text does for
  // every cell, kept free of copies. One character always fits inline.
  void set_char(char32_t ch) {
    text_ = {};
    length_ = static_cast<std::uint8_t>(scanner::encode_utf8(ch, text_.data()) & LENGTH_MASK);
  }
  void append_char(char32_t ch, SpilledSymbols& store) {
    std::array<char, scanner::MAX_UTF8_CHAR_BYTES> utf8{};
    append_symbol({utf8.data(), scanner::encode_utf8(ch, utf8.data())}, store);
  }

  // Copies a spilled text into `store` and refers to the copy: for a cell
  // copied into the buffer that owns `store`.
  void keep_text_in(SpilledSymbols& store) {
    if (!spilled())
      return;
    char* const text = store.allocate();
    std::copy_n(symbol().data(), length_, text);
    text_ = std::bit_cast<InlineText>(static_cast<const char*>(text));
  }

  Style style() const { return style_.unpacked(); }
  const CellStyle& cell_style() const { return style_; }
  void set_style(const Style& style) { style_ = CellStyle(style); }
  void set_style(const CellStyle& style) { style_ = style; }
  // Lays `over` on top of the cell's style (see Style::patch).
  void patch_style(const CellStyle& over) { style_.patch(over); }

  // Equal bytes are equal cells. Only spilled texts can be equal at
  // different addresses, so only they are compared further.
  friend bool operator==(const Cell& a, const Cell& b) {
    if (std::memcmp(&a, &b, sizeof(Cell)) == 0)
      return true;
    return a.spilled() && b.spilled() && a.width == b.width && a.style_ == b.style_ &&
           a.symbol() == b.symbol();
  }

 private:
  using InlineText = std::array<char, INLINE_SYMBOL_BYTES>;
  static constexpr unsigned LENGTH_MASK = 0x3F;

  bool spilled() const { return length_ > INLINE_SYMBOL_BYTES; }

  // How many bytes of `more` fit after `length` bytes within `capacity`:
  // never half a character, so a cut backs off to the start of the one cut.
  static std::size_t fitting(std::string_view more, std::size_t length, std::size_t capacity) {
    std::size_t taken = std::min(more.size(), capacity - length);
    if (taken < more.size()) {
      while (taken > 0 && scanner::is_utf8_continuation(more[taken]))
        --taken;
    }
    return taken;
  }

  InlineText text_{' '};  // the text, or the address of a spilled one
  std::uint8_t length_ : 6 = 1;

 public:
  std::uint8_t width : 2 = 1;  // display width of the symbol: 0 (continuation), 1 or 2

 private:
  CellStyle style_{};
};

inline void Cell::append_symbol(std::string_view more, SpilledSymbols& store) {
  const std::size_t length = length_;
  const std::size_t taken = fitting(more, length, MAX_CELL_SYMBOL_BYTES);
  if (taken == 0)
    return;
  const std::size_t total = length + taken;
  if (total <= INLINE_SYMBOL_BYTES) {
    std::copy_n(more.data(), taken, text_.data() + length);
  } else {
    // A spilled text is never written again: copies of this cell may share it.
    char* const text = store.allocate();
    std::copy_n(symbol().data(), length, text);
    std::copy_n(more.data(), taken, text + length);
    text_ = std::bit_cast<InlineText>(static_cast<const char*>(text));
  }
  length_ = static_cast<std::uint8_t>(total & LENGTH_MASK);
}

static_assert(MAX_CELL_SYMBOL_BYTES <= 0x3F, "a cell's length field holds every text length");
static_assert(sizeof(const char*) == Cell::INLINE_SYMBOL_BYTES);
static_assert(sizeof(Cell) == 16);
static_assert(std::is_trivially_copyable_v<Cell>);

}  // namespace tui
