#include "sim/recording/escape_controls.hpp"

#include <cstdio>

#include "common/utf8.hpp"

namespace scanner::replay {

namespace {

void append_escape(std::string& out, const char* format, unsigned value) {
  char escape[16];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

// Invisible characters that reorder or break the text around them: a
// right-to-left override makes "evil.exe" of "exe.live", a line separator
// starts a line that is no record of its own.
bool reorders_or_breaks_lines(char32_t ch) {
  return ch == 0x200E || ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) ||
         (ch >= 0x2066 && ch <= 0x2069) || ch == 0x2028 || ch == 0x2029;
}

}  // namespace

std::string escape_controls(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto decoded = decode_utf8(bytes);
    if (decoded.status != DecodedChar::Status::Ok) {
      for (std::size_t i = 0; i < decoded.length; ++i)
        append_escape(out, "\\x%02x", static_cast<unsigned char>(bytes[i]));
    } else if (decoded.ch == '\\') {
      out += "\\\\";
    } else if (decoded.ch == '\t') {
      out += "\\t";
    } else if (decoded.ch == '\n') {
      out += "\\n";
    } else if (decoded.ch == '\r') {
      out += "\\r";
    } else if (decoded.ch < 0x20 || decoded.ch == 0x7F) {
      append_escape(out, "\\x%02x", static_cast<unsigned>(decoded.ch));
    } else if ((decoded.ch >= 0x80 && decoded.ch <= 0x9F) || reorders_or_breaks_lines(decoded.ch)) {
      append_escape(out, "\\u%04x", static_cast<unsigned>(decoded.ch));
    } else {
      out.append(bytes.substr(0, decoded.length));
    }
    bytes.remove_prefix(decoded.length);
  }
  return out;
}

}  // namespace scanner::replay
