#include "ui/search_match.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "tui/width.hpp"

namespace scanner {

namespace {

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;

// Upper-cases eight ASCII bytes at once: a byte's high bit is free, so adding
// to each byte carries into no other, and the sums' high bits tell which
// bytes lie in 'a' to 'z'.
std::uint64_t ascii_upper_word(std::uint64_t word) {
  const std::uint64_t from_a = word + EVERY_BYTE * (0x80 - 'a');
  const std::uint64_t past_z = word + EVERY_BYTE * (0x80 - 'z' - 1);
  const std::uint64_t lower = from_a & ~past_z & HIGH_BITS;
  return word - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Writes `name` upper-cased to `upper` (as long as the name) when it is
// ASCII, eight bytes at a time; returns whether it was ASCII.
bool upper_ascii_into(std::string_view name, char* upper) {
  std::uint64_t seen = 0;
  std::size_t offset = 0;
  for (; offset + sizeof(std::uint64_t) <= name.size(); offset += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + offset, sizeof word);
    seen |= word;
    const std::uint64_t upper_word = ascii_upper_word(word);
    std::memcpy(upper + offset, &upper_word, sizeof upper_word);
  }
  for (; offset < name.size(); ++offset) {
    seen |= static_cast<unsigned char>(name[offset]);
    upper[offset] = ascii_upper(name[offset]);
  }
  return (seen & HIGH_BITS) == 0;
}

// Upper-casing an ASCII name yields ASCII letter for letter, so the search
// runs over a copy upper-cased eight bytes at a time on the stack; names
// beyond ASCII go through the full Unicode mapping, which may change their
// length. Most names are ASCII and short, and a search runs over every row
// that could make the cut on every frame.
bool upper_name_contains(std::string_view name, std::string_view upper_search) {
  constexpr std::size_t ON_STACK = 128;
  std::array<char, ON_STACK> upper_on_stack;
  std::string upper_on_heap;
  char* upper = upper_on_stack.data();
  if (name.size() > ON_STACK) {
    upper_on_heap.resize(name.size());
    upper = upper_on_heap.data();
  }
  if (upper_ascii_into(name, upper))
    return std::string_view(upper, name.size()).find(upper_search) != std::string_view::npos;
  return tui::to_upper(name).find(upper_search) != std::string::npos;
}

}  // namespace

std::string upper_search_text(std::string_view search_text) {
  if (search_text.empty())
    return {};
  return tui::to_upper(search_text);
}

bool matches_search(std::string_view upper_search, std::string_view sym,
                    const std::optional<std::string>& name) {
  if (upper_search.empty())
    return true;
  if (sym.find(upper_search) != std::string_view::npos)
    return true;
  return name && upper_name_contains(*name, upper_search);
}

}  // namespace scanner
