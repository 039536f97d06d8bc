/*
 * Carries the cursor's rarer work: literals, escapes, strings that need decoding, skipped values
 * and the record of a failure. Readers return false as soon as something fails, and callers pass
 * that up unchanged. String scanning writes to a sink, so kept and discarded strings go through
 * the same validation.
 */
#include "feed/json_cursor.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/utf8.hpp"
#include "feed/json_string_scan.hpp"

namespace scanner::json {

namespace {

// Validates a string that nobody keeps.
struct DiscardText {
  void append(const char*, std::size_t) noexcept {}
  void push_back(char) noexcept {}
};

}  // namespace

bool Cursor::fail(std::string_view reason) noexcept {
  // An empty reason means nothing has failed yet, so a reason passed in must not be empty. Later
  // calls while the callers unwind cannot replace the first one.
  if (failure_.reason.empty())
    failure_ = Failure{reason, offset_of(position_)};
  return false;
}

bool Cursor::fail(const Failure& failure) noexcept {
  if (failure_.reason.empty())
    failure_ = failure;
  return false;
}

void Cursor::skip_whitespace() noexcept {
  while (position_ != end_ &&
         (*position_ == ' ' || *position_ == '\n' || *position_ == '\r' || *position_ == '\t')) {
    ++position_;
  }
}

bool Cursor::read_literal(std::string_view literal) {
  // The length test comes first so that the compare stays inside the text. What follows the
  // literal is left to the next read: in "nullx" the x fails as a separator.
  if (static_cast<std::size_t>(end_ - position_) < literal.size() ||
      std::memcmp(position_, literal.data(), literal.size()) != 0) {
    return fail("malformed literal");
  }
  position_ += literal.size();
  return true;
}

bool Cursor::read_null() {
  if (peek() != 'n')
    return fail("expected null");
  return read_literal("null");
}

bool Cursor::read_hex4(char32_t& out) {
  if (end_ - position_ < 4)
    return fail("truncated \\u escape");
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = *position_;
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return fail("malformed \\u escape");
    }
    // Each digit shifts the earlier ones up four bits: "00E9" gives 0, 0, 0xE, then 0xE9.
    out = out << 4 | digit;
    ++position_;
  }
  return true;
}

// At the backslash of an escape; leaves the cursor after it.
template <class Sink>
bool Cursor::read_escape(Sink& sink) {
  ++position_;
  if (position_ == end_)
    return fail("unterminated string");
  const char kind = *position_++;
  switch (kind) {
    case '"':
      sink.push_back('"');
      return true;
    case '\\':
      sink.push_back('\\');
      return true;
    case '/':
      sink.push_back('/');
      return true;
    case 'b':
      sink.push_back('\b');
      return true;
    case 'f':
      sink.push_back('\f');
      return true;
    case 'n':
      sink.push_back('\n');
      return true;
    case 'r':
      sink.push_back('\r');
      return true;
    case 't':
      sink.push_back('\t');
      return true;
    case 'u':
      break;
    default:
      // Steps back onto the unknown letter so that the failure offset names it.
      --position_;
      return fail("unknown escape");
  }
  char32_t code_point;
  if (!read_hex4(code_point))
    return false;
  if (code_point >= 0xDC00 && code_point <= 0xDFFF)
    return fail("lone low surrogate");
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    // A high surrogate counts only with the low one that completes it.
    if (end_ - position_ < 2 || position_[0] != '\\' || position_[1] != 'u') {
      return fail("lone high surrogate");
    }
    position_ += 2;
    char32_t low;
    if (!read_hex4(low))
      return false;
    if (low < 0xDC00 || low > 0xDFFF)
      return fail("lone high surrogate");
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
  }
  char bytes[MAX_UTF8_CHAR_BYTES];
  sink.append(bytes, encode_utf8(code_point, bytes));
  return true;
}

// After the opening quote; leaves the cursor after the closing one.
template <class Sink>
bool Cursor::scan_string_body(Sink& sink) {
  // Start of the bytes not yet given to the sink; they go over in one piece at the next escape or
  // the closing quote.
  const char* run = position_;
  for (;;) {
    const char* p = find_string_special(position_, end_);
    position_ = p;
    if (p == end_)
      return fail("unterminated string");
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '"') {
      sink.append(run, static_cast<std::size_t>(p - run));
      ++position_;
      return true;
    }
    if (byte == '\\') {
      sink.append(run, static_cast<std::size_t>(p - run));
      if (!read_escape(sink))
        return false;
      // The escape's own bytes must not be copied, so the next run starts after it.
      run = position_;
      continue;
    }
    if (byte < 0x20)
      return fail("control character in string");
    const DecodedChar decoded =
        decode_utf8(std::string_view(p, static_cast<std::size_t>(end_ - p)));
    if (decoded.status != DecodedChar::Status::Ok)
      return fail("invalid UTF-8");
    // A valid multi-byte character stays in the current run; only the search moves past it.
    position_ += decoded.length;
  }
}

bool Cursor::read_member_name(std::string_view& key) {
  if (peek() != '"')
    return fail("expected a member name");
  if (!read_string_view(key))
    return false;
  if (peek() != ':')
    return fail("expected ':'");
  ++position_;
  return true;
}

// Starts again from the opening quote, which works because read_string_view moves the cursor only
// on success. The result views scratch_, so the next string decoded here overwrites it.
bool Cursor::read_string_view_slowly(std::string_view& out) {
  if (peek() != '"')
    return fail("expected a string");
  ++position_;
  scratch_.clear();
  if (!scan_string_body(scratch_))
    return false;
  out = scratch_;
  return true;
}

bool Cursor::skip_value() {
  switch (peek()) {
    case '{':
      // The recursion is bounded, since open() refuses to go deeper than MAX_DEPTH. Names inside
      // are still read and checked, and an escaped one reuses scratch_.
      return read_object([this](std::string_view) { return skip_value(); });
    case '[':
      return read_array([this](std::size_t) { return skip_value(); });
    case '"': {
      ++position_;
      DiscardText discard;
      return scan_string_body(discard);
    }
    case 't':
      return read_literal("true");
    case 'f':
      return read_literal("false");
    case 'n':
      return read_literal("null");
    // Also takes bytes that start no value and the end of the text, which read_number rejects.
    default: {
      Number ignored;
      return read_number(ignored);
    }
  }
}

}  // namespace scanner::json
