#pragma once
// What a caught exception says, for a report that must not throw again.

#include <exception>
#include <string>

namespace scanner {

// The exception's what(), or "an unknown exception" for one that is no
// std::exception.
std::string exception_text(const std::exception_ptr& thrown);

}  // namespace scanner
