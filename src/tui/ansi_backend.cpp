#include "tui/ansi_backend.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "tui/terminal_mode.hpp"

namespace tui {

namespace {

constexpr std::string_view CSI = "\x1b[";

// The conversion cannot fail: a 32-bit value has at most 10 digits, and the array holds 12.
void append_number(std::string& out, unsigned value) {
  char digits[12];
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, end);
}

// Appends one SGR parameter, preceded by ';' unless it is the first.
void append_parameter(std::string& parameters, std::string_view text) {
  if (!parameters.empty())
    parameters += ';';
  parameters += text;
}

// An indexed colour keeps its palette index in `r`; the other two components are not read.
void append_color(std::string& parameters, const Color& color, bool foreground) {
  std::string text;
  switch (color.kind) {
    case Color::Kind::Default:
      text = foreground ? "39" : "49";
      break;
    case Color::Kind::Indexed:
      text = foreground ? "38;5;" : "48;5;";
      append_number(text, color.r);
      break;
    case Color::Kind::Rgb:
      text = foreground ? "38;2;" : "48;2;";
      append_number(text, color.r);
      text += ';';
      append_number(text, color.g);
      text += ';';
      append_number(text, color.b);
      break;
  }
  append_parameter(parameters, text);
}

// Parameters that change only what differs between `from` and `to`.
std::string changed_parameters(const Style& from, const Style& to) {
  // Stays empty when nothing differs. An SGR sequence without parameters means a full reset, so
  // set_pen returns early for equal styles instead of sending one.
  std::string parameters;
  if (from.bold != to.bold)
    append_parameter(parameters, to.bold ? "1" : "22");
  if (from.underline != to.underline)
    append_parameter(parameters, to.underline ? "4" : "24");
  if (from.fg != to.fg)
    append_color(parameters, to.fg, true);
  if (from.bg != to.bg)
    append_color(parameters, to.bg, false);
  return parameters;
}

// Parameters that reset everything, then set what `to` needs.
std::string reset_parameters(const Style& to) {
  std::string parameters = "0";
  if (to.bold)
    append_parameter(parameters, "1");
  if (to.underline)
    append_parameter(parameters, "4");
  if (to.fg != Color{})
    append_color(parameters, to.fg, true);
  if (to.bg != Color{})
    append_color(parameters, to.bg, false);
  return parameters;
}

// The terminal counts from 1 and takes the row first: x 9, y 4 gives row 5, column 10.
std::string absolute_move(std::uint16_t x, std::uint16_t y) {
  std::string move(CSI);
  append_number(move, y + 1u);
  move += ';';
  append_number(move, x + 1u);
  move += 'H';
  return move;
}

// A count of 1 is the terminal's default and is left out, which saves a byte.
std::string relative_move(unsigned count, char direction) {
  std::string move(CSI);
  if (count != 1)
    append_number(move, count);
  move += direction;
  return move;
}

}  // namespace

void AnsiBackend::move_to(Position target) {
  if (cursor_ == target)
    return;
  // The absolute move works from anywhere, so it is the starting choice, and a candidate replaces
  // it only when strictly shorter. From column 10 to column 3 in row 4, "5;4H" after the CSI loses
  // to "4G", 6 bytes against 4. With the cursor unknown there are no candidates, as each depends
  // on the current row or column.
  std::string best = absolute_move(target.x, target.y);
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size())
      best = std::move(candidate);
  };
  if (cursor_) {
    // Column moves are absolute (carriage return, CHA), so a wide character
    // the terminal measured differently cannot shift the rest of a row.
    if (target.y == cursor_->y) {
      if (target.x == 0) {
        consider("\r");
      } else {
        std::string column(CSI);
        append_number(column, target.x + 1u);
        column += 'G';
        consider(std::move(column));
      }
    } else if (target.y == cursor_->y + 1 && target.x == 0) {
      consider("\r\n");
    } else if (target.x == cursor_->x) {
      consider(target.y > cursor_->y ? relative_move(target.y - cursor_->y, 'B')
                                     : relative_move(cursor_->y - target.y, 'A'));
    }
  }
  pending_ += best;
  cursor_ = target;
}

void AnsiBackend::set_pen(const Style& style) {
  if (pen_ == style)
    return;
  // A reset is often shorter than switching attributes off: from bold and underlined to plain, "0"
  // beats "22;24". When only the colour of bold text changes, the difference wins, as a reset
  // would have to set bold again. With no known pen only the reset is possible.
  std::string parameters = reset_parameters(style);
  if (pen_) {
    std::string changed = changed_parameters(*pen_, style);
    if (changed.size() <= parameters.size())
      parameters = std::move(changed);
  }
  pending_ += CSI;
  pending_ += parameters;
  pending_ += 'm';
  pen_ = style;
}

std::error_code AnsiBackend::draw(std::span<const CellUpdate> updates) {
  // Neighbouring cells mostly share a style: compared packed, the pen is
  // left alone without unpacking it.
  const CellStyle* pen_cell_style = nullptr;
  for (const CellUpdate& update : updates) {
    const Cell& cell = *update.cell;
    if (cell.symbol().empty())
      continue;  // covered by the wide character to its left
    move_to({update.x, update.y});
    if (pen_cell_style == nullptr || *pen_cell_style != cell.cell_style()) {
      set_pen(cell.style());
      pen_cell_style = &cell.cell_style();
    }
    pending_ += cell.symbol();
    cursor_->x = static_cast<std::uint16_t>(update.x + std::max<std::uint8_t>(cell.width, 1));
  }
  return {};
}

std::error_code AnsiBackend::hide_cursor() {
  pending_ += HIDE_CURSOR;
  return {};
}

std::error_code AnsiBackend::show_cursor() {
  pending_ += SHOW_CURSOR;
  return {};
}

std::error_code AnsiBackend::clear() {
  // Terminals erase with the current background colour: reset it first.
  set_pen(Style{});
  // Erasing leaves the cursor where it is, so the remembered position still holds.
  pending_ += CSI;
  pending_ += "2J";
  return {};
}

std::error_code AnsiBackend::flush() {
  if (pending_.empty())
    return {};
  const std::error_code error = write_all(fd_, pending_);
  if (error) {
    // How much reached the terminal is unknown: start over from nothing known.
    cursor_.reset();
    pen_.reset();
  } else {
    bytes_written_ += pending_.size();
  }
  // Dropped after a failure too: sending it again could repeat the part that did get through.
  pending_.clear();
  return error;
}

scanner::Expected<Size, std::error_code> AnsiBackend::size() {
  return terminal_size(fd_);
}

}  // namespace tui
