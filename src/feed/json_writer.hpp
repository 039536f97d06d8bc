#pragma once
// Appends JSON values to a text.

#include <cstdint>
#include <string>
#include <string_view>

namespace scanner::json {

// Escapes quotes, backslashes and control characters; other bytes pass as
// they are (the text is UTF-8 already).
void write_string(std::string& out, std::string_view text);

// The shortest text that reads back to the same double. JSON has no
// infinities or NaN: those are written as null.
void write_number(std::string& out, double value);
void write_number(std::string& out, std::int64_t value);
void write_number(std::string& out, std::uint32_t value);

}  // namespace scanner::json
