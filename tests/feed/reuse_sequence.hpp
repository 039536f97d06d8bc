#pragma once
// Feed texts that put a reused decoder and store to the test: lists growing
// and shrinking, texts getting longer and shorter, optional fields coming and
// going, other kinds of message in between, and rejected texts that wrote
// records before they failed.

#include <string>
#include <vector>

namespace scanner {

std::vector<std::string> message_sequence();

}  // namespace scanner
