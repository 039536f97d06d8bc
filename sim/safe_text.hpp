#pragma once
// Text from a server, made safe to show: the API key masked, and nothing
// left that a terminal would take as a command.

#include <cstddef>
#include <string>
#include <string_view>

namespace scanner::sim {

// `text` safe to print on a terminal: control characters (C0, DEL, C1),
// bidirectional overrides and bytes that are not UTF-8 become visible escapes
// (\x1b, \u{202e}); a backslash is doubled so that escapes are unambiguous.
std::string escape_for_terminal(std::string_view text);

// Every occurrence of `key` in `text` replaced by ***; `offset`, a byte
// position in `text`, moved to the same place in the result.
std::string redact(std::string_view text, std::string_view key, std::size_t* offset = nullptr);

}  // namespace scanner::sim
