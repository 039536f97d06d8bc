#pragma once
// A forward-only reader over one JSON text (RFC 8259). It validates as it
// goes and never builds a tree: callers read the values they want straight
// into their own types and skip the rest. The first failure stops reading and
// is kept with its byte offset.
//
// The readers of numbers, separators and plain member names run for nearly
// every byte of a feed message, so they are inline here; everything rarer
// lives in the .cpp.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "feed/json_digits.hpp"
#include "feed/json_number.hpp"
#include "feed/json_string_scan.hpp"

namespace scanner::json {

// Arrays and objects may nest this deep; one level more is rejected.
inline constexpr int MAX_DEPTH = 127;

struct Failure {
  std::string_view reason;  // a static text
  std::size_t offset = 0;   // byte offset in the whole text
};

// A member name as it stands in the text when written without escapes:
// quote, name, quote, colon. Matching it is two masked word compares
// instead of a scan and a string compare.
class PlainMemberName {
 public:
  static constexpr std::size_t MAX_BYTES = 16;

  consteval explicit PlainMemberName(std::string_view name) : length_(name.size() + 3) {
    if (length_ > MAX_BYTES)
      throw "member name too long for a plain match";
    char bytes[MAX_BYTES] = {};
    bytes[0] = '"';
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '"' || name[i] == '\\' || static_cast<unsigned char>(name[i]) < 0x20)
        throw "member name needs escapes";
      bytes[i + 1] = name[i];
    }
    bytes[name.size() + 1] = '"';
    bytes[name.size() + 2] = ':';
    for (std::size_t i = 0; i < MAX_BYTES; ++i) {
      const std::uint64_t byte = static_cast<unsigned char>(bytes[i]);
      const std::uint64_t mask = i < length_ ? 0xFF : 0;
      const unsigned shift =
          std::endian::native == std::endian::little ? 8 * (i % 8) : 8 * (7 - i % 8);
      words_[i / 8] |= byte << shift;
      masks_[i / 8] |= mask << shift;
    }
  }

  // True when `at` (with at least MAX_BYTES readable) starts with the name.
  bool matches(const char* at) const noexcept {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, at, sizeof head);
    std::memcpy(&tail, at + 8, sizeof tail);
    return (((head ^ words_[0]) & masks_[0]) | ((tail ^ words_[1]) & masks_[1])) == 0;
  }

  std::size_t length() const noexcept { return length_; }

 private:
  std::size_t length_;
  std::uint64_t words_[2] = {};
  std::uint64_t masks_[2] = {};
};

class Cursor {
 public:
  // `depth` and `base_offset` place a cursor over a value cut out of a
  // larger text, so that limits and offsets stay those of the whole text.
  explicit Cursor(std::string_view text, int depth = 0, std::size_t base_offset = 0) noexcept
      : begin_(text.data()),
        position_(text.data()),
        end_(text.data() + text.size()),
        depth_(depth),
        base_offset_(base_offset) {}

  // Skips whitespace and returns the next byte, or '\0' at the end (a real
  // '\0' outside a string is invalid anyway). The feed writes no whitespace,
  // so the first test nearly always decides.
  [[gnu::always_inline]] char peek() noexcept {
    if (position_ != end_ && static_cast<unsigned char>(*position_) > ' ') [[likely]]
      return *position_;
    skip_whitespace();
    return position_ == end_ ? '\0' : *position_;
  }

  bool at_end() noexcept {
    skip_whitespace();
    return position_ == end_;
  }

  // Reads an object: `on_member(key)` is called for each member with the
  // cursor on its value, and must read or skip that value. The key may point
  // into a scratch buffer that the value's own keys reuse: look at it first.
  template <class OnMember>
  bool read_object(OnMember&& on_member);

  // Reads an array: `on_element(index)` is called for each element with the
  // cursor on it, and must read or skip it. Returns the element count.
  template <class OnElement>
  bool read_array(OnElement&& on_element, std::size_t* count = nullptr);

  // The pieces of read_object and read_array, for callers that walk a
  // container themselves. `open` takes '{' or '[' (counting the depth),
  // `close_if_empty` the matching close right after it.
  bool open(char open_char);
  bool close_if_empty(char close_char) noexcept;
  // After a member or element: ',' (another follows) or the close.
  enum class Separator { Comma, Close, Invalid };
  [[gnu::always_inline]] Separator take_separator(char close_char) noexcept;
  // With a member ahead: consumes `name` and its ':' when they stand there
  // exactly as written plainly; otherwise leaves the cursor alone.
  [[gnu::always_inline]] bool take_member_name(const PlainMemberName& name) noexcept;
  // With a member ahead: reads its name, however written, and its ':'.
  bool read_member_name(std::string_view& key);
  // With a member ahead: reads the rest of the object.
  template <class OnMember>
  bool read_members(OnMember&& on_member);

  // A string's text with its escapes decoded: a view into the message when
  // it holds none, else into a scratch buffer that the next string reuses.
  // Inline for the usual string without escapes or multi-byte characters.
  [[gnu::always_inline]] bool read_string_view(std::string_view& out);
  [[gnu::always_inline]] bool read_number(Number& out);
  // Numbers converted to a field type; anything else fails, in range or not.
  // Inlined into every field reader even where the compiler would not: each
  // copy then learns the shape of its own field's numbers (branch history).
  [[gnu::always_inline]] bool read_double(double& out);
  [[gnu::always_inline]] bool read_int64(std::int64_t& out);
  [[gnu::always_inline]] bool read_uint32(std::uint32_t& out);
  bool read_null();
  bool skip_value();

  // Records the first failure and returns false, for `return cursor.fail(...)`.
  bool fail(std::string_view reason) noexcept;
  // Takes over the failure of a cursor over part of this text.
  bool fail(const Failure& failure) noexcept;

  const Failure& failure() const noexcept { return failure_; }
  const char* position() const noexcept { return position_; }
  const char* end() const noexcept { return end_; }
  int depth() const noexcept { return depth_; }
  std::size_t offset_of(const char* at) const noexcept {
    return base_offset_ + static_cast<std::size_t>(at - begin_);
  }

 private:
  void skip_whitespace() noexcept;
  bool read_literal(std::string_view literal);
  bool read_string_view_slowly(std::string_view& out);
  bool fail_at(const char* at, std::string_view reason) noexcept {
    position_ = at;
    return fail(reason);
  }
  template <class Sink>
  bool scan_string_body(Sink& sink);
  template <class Sink>
  bool read_escape(Sink& sink);
  bool read_hex4(char32_t& out);

  const char* begin_;
  const char* position_;
  const char* end_;
  int depth_;
  std::size_t base_offset_;
  std::string scratch_;  // unescaped text of strings that carry escapes
  Failure failure_;
};

inline bool Cursor::open(char open_char) {
  if (peek() != open_char)
    return fail(open_char == '{' ? "expected an object" : "expected an array");
  if (depth_ == MAX_DEPTH)
    return fail("nested too deep");
  ++depth_;
  ++position_;
  return true;
}

inline bool Cursor::close_if_empty(char close_char) noexcept {
  if (peek() != close_char)
    return false;
  ++position_;
  --depth_;
  return true;
}

inline Cursor::Separator Cursor::take_separator(char close_char) noexcept {
  const char next = peek();
  if (next == ',') {
    ++position_;
    return Separator::Comma;
  }
  if (next == close_char) {
    ++position_;
    --depth_;
    return Separator::Close;
  }
  fail(close_char == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
  return Separator::Invalid;
}

inline bool Cursor::take_member_name(const PlainMemberName& name) noexcept {
  // Near the end of the text the general reader takes over.
  if (end_ - position_ < static_cast<std::ptrdiff_t>(PlainMemberName::MAX_BYTES) ||
      !name.matches(position_)) {
    return false;
  }
  position_ += name.length();
  return true;
}

template <class OnMember>
bool Cursor::read_members(OnMember&& on_member) {
  for (;;) {
    std::string_view key;
    if (!read_member_name(key) || !on_member(key))
      return false;
    switch (take_separator('}')) {
      case Separator::Comma:
        continue;
      case Separator::Close:
        return true;
      case Separator::Invalid:
        return false;
    }
  }
}

template <class OnMember>
bool Cursor::read_object(OnMember&& on_member) {
  if (!open('{'))
    return false;
  return close_if_empty('}') || read_members(on_member);
}

template <class OnElement>
bool Cursor::read_array(OnElement&& on_element, std::size_t* count) {
  if (!open('['))
    return false;
  std::size_t index = 0;
  if (!close_if_empty(']')) {
    for (;;) {
      if (!on_element(index++))
        return false;
      const Separator separator = take_separator(']');
      if (separator == Separator::Invalid)
        return false;
      if (separator == Separator::Close)
        break;
    }
  }
  if (count != nullptr)
    *count = index;
  return true;
}

inline bool Cursor::read_string_view(std::string_view& out) {
  if (peek() == '"') [[likely]] {
    const char* start = position_ + 1;
    const char* p = find_string_special(start, end_);
    if (p != end_ && *p == '"') [[likely]] {
      out = std::string_view(start, static_cast<std::size_t>(p - start));
      position_ = p + 1;
      return true;
    }
  }
  return read_string_view_slowly(out);
}

inline bool Cursor::read_number(Number& out) {
  peek();
  const char* p = position_;
  Number number;
  // Signs and leading zeros come and go at random in the feed's changes and
  // gaps, so neither gets a branch of its own on the way in.
  number.negative = p != end_ && *p == '-';
  p += number.negative ? 1 : 0;
  if (p == end_ || !digits::is_digit(*p))
    return fail_at(p, number.negative ? "malformed number" : "expected a number");

  // All digits go into the significand; more than 19 of them could have
  // wrapped, and such numbers take the slow, exact path of their text.
  const char* digits_start = p;
  digits::ShortDecimal decimal;
  if (const char* short_end = digits::take_short_decimal(p, end_, decimal)) [[likely]] {
    p = short_end;
  } else {
    p = digits::take(p + decimal.taken, end_, decimal.digits);
    decimal.integer_digits = p - digits_start;
    if (p != end_ && *p == '.') {
      const char* fraction_start = ++p;
      p = digits::take(p, end_, decimal.digits);
      decimal.fraction_digits = p - fraction_start;
    }
  }
  if (*digits_start == '0' && decimal.integer_digits > 1) [[unlikely]]
    return fail_at(digits_start + 1, "leading zero in number");
  std::ptrdiff_t digit_count = decimal.integer_digits;
  if (decimal.fraction_digits >= 0) {
    if (decimal.fraction_digits == 0)
      return fail_at(p, "malformed number");
    number.is_integer = false;
    digit_count += decimal.fraction_digits;
    number.exponent = -decimal.fraction_digits;
  }
  if (p != end_ && (*p | 0x20) == 'e') [[unlikely]] {
    number.is_integer = false;
    ++p;
    bool negative_exponent = false;
    if (p != end_ && (*p == '+' || *p == '-'))
      negative_exponent = *p++ == '-';
    if (p == end_ || !digits::is_digit(*p))
      return fail_at(p, "malformed number");
    // Saturates: anything this large is out of every range already.
    std::int64_t exponent = 0;
    for (; p != end_ && digits::is_digit(*p); ++p) {
      if (exponent < 1'000'000'000)
        exponent = exponent * 10 + (*p - '0');
    }
    number.exponent += negative_exponent ? -exponent : exponent;
  }
  number.significand = decimal.digits;
  number.short_form = digit_count <= 19;
  number.text = std::string_view(position_, static_cast<std::size_t>(p - position_));
  position_ = p;
  out = number;
  return true;
}

// The conversions leave the cursor on the number when they reject it.
inline bool Cursor::read_double(double& out) {
  Number number;
  if (!read_number(number))
    return false;
  if (!to_double(number, out)) [[unlikely]]
    return fail_at(number.text.data(), "number beyond the double range");
  return true;
}

inline bool Cursor::read_int64(std::int64_t& out) {
  Number number;
  if (!read_number(number))
    return false;
  if (!to_int64(number, out)) [[unlikely]]
    return fail_at(number.text.data(), "not a signed 64-bit integer");
  return true;
}

inline bool Cursor::read_uint32(std::uint32_t& out) {
  Number number;
  if (!read_number(number))
    return false;
  if (!to_uint32(number, out)) [[unlikely]]
    return fail_at(number.text.data(), "not an unsigned 32-bit integer");
  return true;
}

}  // namespace scanner::json
