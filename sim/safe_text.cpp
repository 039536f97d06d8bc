#include "sim/safe_text.hpp"

#include <cstdio>

#include "common/utf8.hpp"

namespace scanner::sim {

namespace {

bool must_escape(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == 0x2028 || ch == 0x2029 ||
         (ch >= 0x200E && ch <= 0x200F) || (ch >= 0x202A && ch <= 0x202E) ||
         (ch >= 0x2066 && ch <= 0x2069);
}

void append_hex_byte(std::string& out, unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  out += text;
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const DecodedChar decoded = decode_utf8(text);
    if (decoded.status != DecodedChar::Status::Ok) {
      for (std::size_t i = 0; i < decoded.length; ++i)
        append_hex_byte(out, static_cast<unsigned char>(text[i]));
    } else if (decoded.ch == '\\') {
      out += "\\\\";
    } else if (decoded.ch == '\n') {
      out += "\\n";
    } else if (decoded.ch == '\r') {
      out += "\\r";
    } else if (decoded.ch == '\t') {
      out += "\\t";
    } else if (decoded.ch < 0x80 && must_escape(decoded.ch)) {
      append_hex_byte(out, static_cast<unsigned char>(decoded.ch));
    } else if (must_escape(decoded.ch)) {
      char code[16];
      std::snprintf(code, sizeof code, "\\u{%04x}", static_cast<unsigned>(decoded.ch));
      out += code;
    } else {
      out.append(text.substr(0, decoded.length));
    }
    text.remove_prefix(decoded.length);
  }
  return out;
}

std::string redact(std::string_view text, std::string_view key, std::size_t* offset) {
  if (key.empty())
    return std::string(text);
  constexpr std::string_view MASK = "***";
  std::string out;
  const std::size_t original_offset = offset ? *offset : 0;
  std::size_t from = 0;
  for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, from)) {
    out.append(text.substr(from, at - from));
    if (offset && original_offset >= at)
      *offset = out.size() + (original_offset >= at + key.size()
                                  ? original_offset - at - key.size() + MASK.size()
                                  : 0);
    out.append(MASK);
    from = at + key.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace scanner::sim
