/*
 * Flattens a styled Line into its bare text, joining spans without any separator.
 */
#pragma once

#include <string>

#include "tui/text.hpp"

namespace scanner::testing {

inline std::string text_of(const tui::Line& line) {
  std::string text;
  for (const auto& span : line.spans)
    text += span.text;
  return text;
}

}  // namespace scanner::testing
