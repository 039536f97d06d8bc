#include "ui/search_match.hpp"

#include <algorithm>

#include "tui/width.hpp"

namespace scanner {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper-casing an ASCII name yields ASCII letter for letter, so it can be
// compared in place; names beyond ASCII go through the full Unicode mapping,
// which may change their length. Most names are ASCII, and a search runs over
// every row on every frame.
bool upper_name_contains(std::string_view name, std::string_view upper_search) {
  if (is_ascii(name)) {
    const auto found = std::search(
        name.begin(), name.end(), upper_search.begin(), upper_search.end(),
        [](char from_name, char from_search) { return ascii_upper(from_name) == from_search; });
    return found != name.end();
  }
  return tui::to_upper(name).find(upper_search) != std::string::npos;
}

}  // namespace

std::string upper_search_text(std::string_view search_text) {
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
