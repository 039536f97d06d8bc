#pragma once
// The compact number texts of the table and the summary. Decimals are
// correctly rounded from the stored value, with a point and no separators.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scanner {

// "-" for 0; 4 decimals below 1 (negatives included); 2 decimals otherwise.
std::string format_price(double value);

// "-" for none; "+1.2%" from 0 up; "-1.2%" below 0.
std::string format_change(std::optional<double> value);

// "1.2M" above 999999, "12K" above 999, else the plain integer.
std::string format_count(std::int64_t value);

// "$1.2M" from a million, "$12K" from a thousand, else "$12".
std::string format_dollars(double value);

// "-" for none, else "2.5x".
std::string format_ratio(std::optional<double> value);

// A table cell: one blank, then `text` padded on the left to `width`
// characters. Longer texts are kept whole; the column cuts them.
std::string right_aligned_cell(std::string_view text, std::size_t width);

// The symbol cell: one blank, then the symbol padded on the right to 6
// characters.
std::string symbol_cell(std::string_view sym);

// The first `count` characters (Unicode scalar values) of UTF-8 `text`.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace scanner
