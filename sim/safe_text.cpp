/*
 * Copies text left to right with a mask for each match, so masks are never searched themselves.
 */
#include "sim/safe_text.hpp"

namespace scanner::sim {

std::string redact(std::string_view text, std::string_view key, std::size_t* offset) {
  if (key.empty())
    return std::string(text);
  constexpr std::string_view MASK = "***";
  std::string out;
  const std::size_t original_offset = offset ? *offset : 0;
  std::size_t from = 0;
  for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, from)) {
    out.append(text.substr(from, at - from));
    // Key "12" in "a12b" moves offset 3 to 1 + (3 - 1 - 2 + 3) = 4; an offset inside the key lands
    // on the mask's start.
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
