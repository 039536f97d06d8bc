#pragma once
// Text from a server, made safe to show: the API key masked (the escaping
// of what a terminal would take as a command is escape_controls).

#include <cstddef>
#include <string>
#include <string_view>

namespace scanner::sim {

// Every occurrence of `key` in `text` replaced by ***; `offset`, a byte
// position in `text`, moved to the same place in the result.
std::string redact(std::string_view text, std::string_view key, std::size_t* offset = nullptr);

}  // namespace scanner::sim
