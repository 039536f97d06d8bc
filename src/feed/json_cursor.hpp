#pragma once
// A forward-only reader over one JSON text (RFC 8259). It validates as it
// goes and never builds a tree: callers read the values they want straight
// into their own types and skip the rest. The first failure stops reading and
// is kept with its byte offset.

#include <cstddef>
#include <string>
#include <string_view>

#include "feed/json_number.hpp"

namespace scanner::json {

// Arrays and objects may nest this deep; one level more is rejected.
inline constexpr int MAX_DEPTH = 127;

struct Failure {
  std::string_view reason;  // a static text
  std::size_t offset = 0;   // byte offset in the whole text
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
  // '\0' outside a string is invalid anyway).
  char peek() noexcept {
    if (position_ != end_ && static_cast<unsigned char>(*position_) > ' ')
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

  // A string with its escapes decoded, replacing `out`'s content.
  bool read_string(std::string& out);
  // A string's text, pointing into the message when it holds no escapes.
  bool read_string_view(std::string_view& out);
  bool read_number(Number& out);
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
  bool enter(char open);
  bool read_literal(std::string_view literal);
  // Member names are short and plain: a byte loop reads them fastest. Leaves
  // the cursor alone and returns false for anything else.
  bool read_plain_key(std::string_view& key) noexcept {
    const char* start = position_ + 1;
    const char* p = start;
    while (p != end_ && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20 &&
           static_cast<unsigned char>(*p) < 0x80) {
      ++p;
    }
    if (p == end_ || *p != '"')
      return false;
    key = std::string_view(start, static_cast<std::size_t>(p - start));
    position_ = p + 1;
    return true;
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

template <class OnMember>
bool Cursor::read_object(OnMember&& on_member) {
  if (!enter('{'))
    return false;
  if (peek() == '}') {
    ++position_;
    --depth_;
    return true;
  }
  for (;;) {
    std::string_view key;
    if (peek() != '"')
      return fail("expected a member name");
    if (!read_plain_key(key) && !read_string_view(key))
      return false;
    if (peek() != ':')
      return fail("expected ':'");
    ++position_;
    if (!on_member(key))
      return false;
    const char next = peek();
    if (next != ',' && next != '}')
      return fail("expected ',' or '}'");
    ++position_;
    if (next == '}')
      break;
  }
  --depth_;
  return true;
}

template <class OnElement>
bool Cursor::read_array(OnElement&& on_element, std::size_t* count) {
  if (!enter('['))
    return false;
  std::size_t index = 0;
  if (peek() != ']') {
    for (;; ++index) {
      if (!on_element(index))
        return false;
      const char next = peek();
      if (next != ',' && next != ']')
        return fail("expected ',' or ']'");
      ++position_;
      if (next == ']')
        break;
    }
    ++index;
  } else {
    ++position_;
  }
  --depth_;
  if (count != nullptr)
    *count = index;
  return true;
}

}  // namespace scanner::json
