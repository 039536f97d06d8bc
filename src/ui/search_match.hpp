#pragma once
// Whether a row matches the search text the user typed.

#include <optional>
#include <string>
#include <string_view>

namespace scanner {

// The search text as the views compare it: fully upper-cased ("ß" becomes
// "SS"). Computed once per view, not once per row.
std::string upper_search_text(std::string_view search_text);

// True when `upper_search` is empty, when `sym` as stored contains it, or when
// the upper-cased `name` contains it. The symbol is not upper-cased, so a
// lower-case symbol is found only through its name.
bool matches_search(std::string_view upper_search, std::string_view sym,
                    const std::optional<std::string>& name);

}  // namespace scanner
