/*
 * Appends JSON strings and numbers to a caller's text, leaving what is already there; separators
 * and brackets are up to the caller.
 */
#include "feed/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace scanner::json {

namespace {

template <class Number>
void write_with_to_chars(std::string& out, Number value) {
  // A double needs at most 24 characters, as in -2.2250738585072014e-308, so to_chars cannot run
  // out of room.
  std::array<char, 32> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
  constexpr std::string_view HEX = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, or UTF-8 bytes from 0x80 up could compare as negative and be escaped.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\')
      continue;
    // Plain bytes are copied in runs: for a"b, i = 1 appends a and moves run to 2, and the append
    // after the loop adds b.
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (byte) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(HEX[byte >> 4]);
        out.push_back(HEX[byte & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void write_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  write_with_to_chars(out, value);
}

void write_number(std::string& out, std::int64_t value) {
  write_with_to_chars(out, value);
}

void write_number(std::string& out, std::uint32_t value) {
  write_with_to_chars(out, value);
}

}  // namespace scanner::json
