#pragma once
// Where frames go: a terminal, or memory in tests.

#include <cstdint>
#include <span>
#include <system_error>

#include "common/expected.hpp"
#include "tui/buffer.hpp"

namespace tui {

struct Size {
  std::uint16_t columns = 0, rows = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// One cell to write at absolute position (x, y). The cell is borrowed from
// the frame being drawn.
struct CellUpdate {
  std::uint16_t x = 0, y = 0;
  const Cell* cell = nullptr;
};

// Output of frames. Writes may be held back until flush().
class Backend {
 public:
  virtual ~Backend() = default;

  // Writes the given cells, in order; a wide cell also covers the next column.
  virtual std::error_code draw(std::span<const CellUpdate> updates) = 0;
  virtual std::error_code hide_cursor() = 0;
  virtual std::error_code show_cursor() = 0;
  // Blanks the whole screen in the default colours.
  virtual std::error_code clear() = 0;
  // Sends everything held back so far.
  virtual std::error_code flush() = 0;
  virtual scanner::Expected<Size, std::error_code> size() = 0;

 protected:
  Backend() = default;
  Backend(const Backend&) = default;
  Backend& operator=(const Backend&) = default;
};

}  // namespace tui
