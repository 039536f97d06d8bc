#pragma once
// A recording as text: its header, then one line per record.

#include <ostream>
#include <string>

namespace scanner::sim {

// Writes `file` to `out`; returns the exit status (1 after an error, said on
// stderr, when the file is damaged).
int dump_recording(const std::string& file, std::ostream& out);

}  // namespace scanner::sim
