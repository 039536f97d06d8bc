#pragma once
// Room for the few cell texts too long to keep inside a cell.

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "tui/width.hpp"

namespace tui {

// The most UTF-8 bytes a cell's text takes: one character and the combining
// marks lay_out_cells keeps on it, each at most 4 bytes long.
inline constexpr std::size_t MAX_CELL_SYMBOL_BYTES =
    scanner::MAX_UTF8_CHAR_BYTES * (1 + MAX_MARKS_PER_CELL);

// Hands out texts of MAX_CELL_SYMBOL_BYTES that stay at their address until
// clear(). A buffer keeps one, cleared with its cells, so what it holds is
// bounded by one frame's text; the storage is kept for the next frame.
class SpilledSymbols {
 public:
  char* allocate() {
    if (used_ == chunks_.size() * PER_CHUNK)
      chunks_.push_back(std::make_unique<Chunk>());
    char* const text = (*chunks_[used_ / PER_CHUNK])[used_ % PER_CHUNK].data();
    ++used_;
    return text;
  }
  void clear() { used_ = 0; }
  bool empty() const { return used_ == 0; }

 private:
  static constexpr std::size_t PER_CHUNK = 64;
  using Chunk = std::array<std::array<char, MAX_CELL_SYMBOL_BYTES>, PER_CHUNK>;

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::size_t used_ = 0;
};

}  // namespace tui
