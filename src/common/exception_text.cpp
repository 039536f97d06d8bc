/*
 * Rethrows the held exception so that the catch clauses can sort it by type.
 */
#include "common/exception_text.hpp"

namespace scanner {

std::string exception_text(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an unknown exception";
  }
}

}  // namespace scanner
