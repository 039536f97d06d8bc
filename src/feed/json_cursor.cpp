#include "feed/json_cursor.hpp"

#include <cstdint>
#include <cstring>

namespace scanner::json {

namespace {

// Where string text leaves the fast path: the closing quote, an escape, a
// control character (invalid in JSON strings) or a byte of a multi-byte
// UTF-8 character (to be validated). Names and tickers are mostly short
// ASCII runs, so eight bytes at a time with one branch is the common case.
const char* find_string_special(const char* p, const char* end) noexcept {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t quote = word ^ (ONES * '"');
    const std::uint64_t backslash = word ^ (ONES * '\\');
    // Each term flags its lowest matching byte exactly (borrows only run
    // upwards from a true match), so the lowest flag overall is exact.
    const std::uint64_t hits = (((quote - ONES) & ~quote) | ((backslash - ONES) & ~backslash) |
                                ((word - ONES * 0x20) & ~word) | word) &
                               HIGH_BITS;
    if (hits != 0)
      return p + __builtin_ctzll(hits) / 8;
    p += 8;
  }
  for (; p != end; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80)
      return p;
  }
  return end;
}

// Length of the well-formed UTF-8 character at `p` (no overlongs, no
// surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence_length(const char* at, const char* end) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - at) < length)
    return 0;
  if (p[1] < low || p[1] > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
  }
  return length;
}

template <class Sink>
void append_utf8(Sink& sink, char32_t code_point) {
  if (code_point < 0x80) {
    sink.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    sink.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    sink.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    sink.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    sink.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    sink.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    sink.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    sink.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    sink.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    sink.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Validates a string that nobody keeps.
struct DiscardText {
  void append(const char*, std::size_t) noexcept {}
  void push_back(char) noexcept {}
};

// Eight ASCII digits at once, for the long integers of volumes and values.
bool are_eight_digits(std::uint64_t word) noexcept {
  return ((word & 0xF0F0F0F0F0F0F0F0ULL) |
          (((word + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) == 0x3333333333333333ULL;
}

std::uint64_t eight_digits_value(std::uint64_t word) noexcept {
  word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
  return ((word & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
}

bool is_digit(char c) noexcept {
  return static_cast<unsigned char>(c - '0') < 10;
}

// Appends the run of digits at `p` to `significand` (wrapping harmlessly
// when there are more than 19) and returns the end of the run.
const char* take_digits(const char* p, const char* end, std::uint64_t& significand) noexcept {
  std::uint64_t word;
  while (end - p >= 8 && (std::memcpy(&word, p, sizeof word), are_eight_digits(word))) {
    significand = significand * 100000000 + eight_digits_value(word);
    p += 8;
  }
  for (; p != end && is_digit(*p); ++p)
    significand = significand * 10 + unsigned(*p - '0');
  return p;
}

}  // namespace

bool Cursor::fail(std::string_view reason) noexcept {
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

bool Cursor::enter(char open) {
  if (peek() != open)
    return fail(open == '{' ? "expected an object" : "expected an array");
  if (depth_ == MAX_DEPTH)
    return fail("nested too deep");
  ++depth_;
  ++position_;
  return true;
}

bool Cursor::read_literal(std::string_view literal) {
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
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(sink, code_point);
  return true;
}

// After the opening quote; leaves the cursor after the closing one.
template <class Sink>
bool Cursor::scan_string_body(Sink& sink) {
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
      run = position_;
      continue;
    }
    if (byte < 0x20)
      return fail("control character in string");
    const std::size_t length = utf8_sequence_length(p, end_);
    if (length == 0)
      return fail("invalid UTF-8");
    position_ += length;
  }
}

bool Cursor::read_string(std::string& out) {
  if (peek() != '"')
    return fail("expected a string");
  ++position_;
  out.clear();
  return scan_string_body(out);
}

bool Cursor::read_string_view(std::string_view& out) {
  if (peek() != '"')
    return fail("expected a string");
  const char* start = ++position_;
  const char* p = find_string_special(start, end_);
  if (p != end_ && *p == '"') {
    out = std::string_view(start, static_cast<std::size_t>(p - start));
    position_ = p + 1;
    return true;
  }
  scratch_.clear();
  if (!scan_string_body(scratch_))
    return false;
  out = scratch_;
  return true;
}

bool Cursor::read_number(Number& out) {
  peek();
  const char* p = position_;
  Number number;
  if (p != end_ && *p == '-') {
    number.negative = true;
    ++p;
  }
  if (p == end_ || !is_digit(*p)) {
    return fail(number.negative ? "malformed number" : "expected a number");
  }

  // All digits go into the significand; more than 19 of them could have
  // wrapped, and such numbers take the slow, exact path of their text.
  std::uint64_t significand = 0;
  const char* digits_start = p;
  if (*p == '0') {
    ++p;
    if (p != end_ && is_digit(*p)) {
      position_ = p;
      return fail("leading zero in number");
    }
  } else {
    p = take_digits(p, end_, significand);
  }
  std::ptrdiff_t digit_count = p - digits_start;
  if (p != end_ && *p == '.') {
    number.is_integer = false;
    const char* fraction_start = ++p;
    p = take_digits(p, end_, significand);
    if (p == fraction_start) {
      position_ = p;
      return fail("malformed number");
    }
    digit_count += p - fraction_start;
    number.exponent = -(p - fraction_start);
  }
  if (p != end_ && (*p == 'e' || *p == 'E')) {
    number.is_integer = false;
    ++p;
    bool negative_exponent = false;
    if (p != end_ && (*p == '+' || *p == '-'))
      negative_exponent = *p++ == '-';
    if (p == end_ || !is_digit(*p)) {
      position_ = p;
      return fail("malformed number");
    }
    // Saturates: anything this large is out of every range already.
    std::int64_t exponent = 0;
    for (; p != end_ && is_digit(*p); ++p) {
      if (exponent < 1'000'000'000)
        exponent = exponent * 10 + (*p - '0');
    }
    number.exponent += negative_exponent ? -exponent : exponent;
  }
  number.significand = significand;
  number.short_form = digit_count <= 19;
  number.text = std::string_view(position_, static_cast<std::size_t>(p - position_));
  position_ = p;
  out = number;
  return true;
}

bool Cursor::skip_value() {
  switch (peek()) {
    case '{':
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
    default: {
      Number ignored;
      return read_number(ignored);
    }
  }
}

}  // namespace scanner::json
