#pragma once
// Where a recording's bytes come from: a file read at offsets, or memory
// (for the tests and the fuzzer).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace scanner::replay {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Exactly `count` bytes from `offset` into `out`, or false.
  virtual bool read_at(std::uint64_t offset, std::size_t count, std::string& out) const = 0;
};

// The file's bytes, read with pread; the file stays open with the source.
Expected<std::unique_ptr<ByteSource>, std::string> open_file_source(const std::string& path);

// Borrows `bytes`, which must outlive the source.
std::unique_ptr<ByteSource> memory_source(std::string_view bytes);

}  // namespace scanner::replay
