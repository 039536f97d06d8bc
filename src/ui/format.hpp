#pragma once
// The compact number texts of the table and the summary. Decimals are
// correctly rounded from the stored value, with a point and no separators.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace scanner {

// A short text built in place, with no allocation: what the table formats
// each of its cells into, every frame. Room for the longest number text (the
// largest double in fixed notation with its sign, decimals and affixes) and
// a cell's padding; text beyond the room is cut.
class CellText {
 public:
  static constexpr std::size_t CAPACITY = 416;

  std::string_view view() const { return {chars_.data(), size_}; }
  std::size_t size() const { return size_; }

  void append(std::string_view text);
  void append(std::size_t count, char c);
  // Inserts `count` copies of `c` before the text.
  void prepend(std::size_t count, char c);

 private:
  std::array<char, CAPACITY> chars_;
  std::size_t size_ = 0;
};

// The text of `pieces` one after another: texts, and integers as their
// digits.
template <class... Pieces>
CellText joined(const Pieces&... pieces);

// "-" for 0; 4 decimals below 1 (negatives included); 2 decimals otherwise.
void append_price(CellText& out, double value);

// "-" for none; "+1.2%" from 0 up; "-1.2%" below 0.
void append_change(CellText& out, std::optional<double> value);

// "1.2M" above 999999, "12K" above 999, else the plain integer.
void append_count(CellText& out, std::int64_t value);

// "$1.2M" from a million, "$12K" from a thousand, else "$12".
void append_dollars(CellText& out, double value);

// "-" for none, else "2.5x".
void append_ratio(CellText& out, std::optional<double> value);

// The plain integer.
void append_integer(CellText& out, std::int64_t value);
void append_unsigned(CellText& out, std::uint64_t value);

// Makes the text a table cell: one blank, then the text padded on the left to
// `width` characters. Longer texts are kept whole; the column cuts them.
void right_align(CellText& cell, std::size_t width);

// The symbol cell: one blank, then the symbol padded on the right to 6
// characters.
void append_symbol_cell(CellText& out, std::string_view sym);

// The first `count` characters (Unicode scalar values) of UTF-8 `text`.
std::string_view first_characters(std::string_view text, std::size_t count);

template <class... Pieces>
CellText joined(const Pieces&... pieces) {
  CellText text;
  const auto append = [&text](const auto& piece) {
    using Piece = std::decay_t<decltype(piece)>;
    if constexpr (std::is_unsigned_v<Piece>)
      append_unsigned(text, piece);
    else if constexpr (std::is_integral_v<Piece>)
      append_integer(text, piece);
    else
      text.append(piece);
  };
  (append(pieces), ...);
  return text;
}

}  // namespace scanner
