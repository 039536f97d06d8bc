#pragma once
// An error of the shell's own: which step failed, and why.

#include <string>
#include <string_view>
#include <system_error>

namespace scanner {

struct AppError {
  std::string_view step;  // what was being done, e.g. "reading terminal input"
  std::error_code cause;

  // "<step>: <cause>", the text printed after "Error: ".
  std::string description() const { return std::string(step) + ": " + cause.message(); }
};

}  // namespace scanner
