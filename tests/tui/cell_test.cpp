#include "tui/cell.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "buffer_text.hpp"
#include "tui/buffer.hpp"
#include "tui/cell_style.hpp"

namespace tui {
namespace {

using testing::row_text;

// A letter with four two-byte marks: 9 bytes, more than a cell keeps inline.
constexpr std::string_view LONG_CLUSTER = "e\u0301\u0302\u0303\u0304";
constexpr std::string_view OTHER_LONG_CLUSTER = "e\u0301\u0302\u0303\u0305";
// The longest text a cell takes: a 4-byte letter and four 4-byte marks.
constexpr std::string_view LONGEST_CLUSTER = "\U0001D400\U0001D167\U0001D168\U0001D169\U0001E000";
constexpr Style RED{.fg = colors::RED};

TEST(CellStyle, KeepsEveryStyleAndPatchesAsStyleDoes) {
  const Style styles[] = {
      {},
      {.fg = colors::RED},
      {.bg = Color::rgb(20, 20, 28)},
      {.fg = Color::rgb(255, 0, 1), .bg = colors::BRIGHT_WHITE, .bold = true},
      {.underline = true},
      {.fg = colors::CYAN, .bg = Color::rgb(1, 2, 3), .bold = true, .underline = true},
      // Not made by the named constructors, but values all the same.
      {.fg = {Color::Kind::Default, 9, 8, 7}},
      {.bg = {Color::Kind::Indexed, 4, 5, 6}},
  };
  for (const Style& base : styles) {
    EXPECT_EQ(CellStyle(base).unpacked(), base);
    for (const Style& over : styles) {
      CellStyle patched(base);
      patched.patch(CellStyle(over));
      EXPECT_EQ(patched.unpacked(), base.patched(over));
      EXPECT_EQ(CellStyle(base) == CellStyle(over), base == over);
    }
  }
}

// Without a buffer to keep a long text, a cell keeps what fits inside it,
// whole characters only.
TEST(Cell, MadeOnItsOwnKeepsItsTextInline) {
  EXPECT_EQ(Cell{}.symbol(), " ");
  EXPECT_EQ(Cell(LONG_CLUSTER).symbol(), LONG_CLUSTER.substr(0, 7));
  EXPECT_EQ(Cell(LONGEST_CLUSTER).symbol(), LONGEST_CLUSTER.substr(0, 8));
  EXPECT_EQ(Cell("\u20AC\u20AC\u20AC").symbol(), "\u20AC\u20AC");
}

TEST(Cell, LongClustersAreKeptWholeAndComparedByText) {
  for (const std::string_view cluster : {LONG_CLUSTER, LONGEST_CLUSTER}) {
    SCOPED_TRACE(cluster);
    // Painted in different orders, so the texts sit at different places.
    Buffer first({0, 0, 3, 1});
    first.set_string(0, 0, cluster, RED);
    first.set_string(1, 0, OTHER_LONG_CLUSTER, {});
    Buffer second({0, 0, 3, 1});
    second.set_string(1, 0, OTHER_LONG_CLUSTER, {});
    second.set_string(0, 0, cluster, RED);
    EXPECT_EQ(first.at(0, 0).symbol(), cluster);
    EXPECT_EQ(first.at(0, 0), second.at(0, 0));
    EXPECT_EQ(first.at(1, 0), second.at(1, 0));
    EXPECT_TRUE(same_cells(first.row(0), second.row(0)));

    Buffer differing = second;
    differing.set_string(0, 0, cluster, {.bold = true});  // the same text in another style
    EXPECT_NE(differing.at(0, 0), first.at(0, 0));
    EXPECT_FALSE(same_cells(first.row(0), differing.row(0)));
    differing.reset();
    differing.set_string(0, 0, OTHER_LONG_CLUSTER, RED);  // another text, same style
    differing.set_string(1, 0, OTHER_LONG_CLUSTER, {});
    EXPECT_NE(differing.at(0, 0), first.at(0, 0));
    EXPECT_FALSE(same_cells(first.row(0), differing.row(0)));
  }
}

TEST(Cell, SpilledTextAgainstInlineText) {
  Buffer spilled({0, 0, 2, 1});
  spilled.set_string(0, 0, LONG_CLUSTER, {});
  Buffer short_text({0, 0, 2, 1});
  short_text.set_string(0, 0, LONG_CLUSTER.substr(0, 7), {});  // the letter and three marks
  EXPECT_NE(spilled.at(0, 0), short_text.at(0, 0));
  EXPECT_NE(short_text.at(0, 0), spilled.at(0, 0));
  EXPECT_FALSE(same_cells(spilled.row(0), short_text.row(0)));

  // Overwritten by a short text, a spilled cell is inline again, byte for byte.
  spilled.set_string(0, 0, "e\u0301", {});
  short_text.set_string(0, 0, "e\u0301", {});
  EXPECT_EQ(std::memcmp(&spilled.at(0, 0), &short_text.at(0, 0), sizeof(Cell)), 0);
}

TEST(Cell, WideCharactersBesideSpilledOnes) {
  Buffer buffer({0, 0, 6, 1});
  buffer.set_string(0, 0, "中", {});
  buffer.set_string(2, 0, LONG_CLUSTER, {});
  buffer.set_string(3, 0, "文x", {});
  EXPECT_EQ(row_text(buffer, 0), "中" + std::string(LONG_CLUSTER) + "文x");
  EXPECT_EQ(buffer.at(2, 0).width, 1);
  EXPECT_EQ(buffer.at(4, 0).width, 0);

  // A wide character over the spilled cell and half its neighbour.
  Buffer over = buffer;
  over.set_string(2, 0, "字", {});
  EXPECT_EQ(row_text(over, 0), "中字 x");
  // A spilled cell over the right half of a wide character blanks its left half.
  over.set_string(1, 0, LONG_CLUSTER, {});
  EXPECT_EQ(row_text(over, 0), " " + std::string(LONG_CLUSTER) + "字 x");
  EXPECT_EQ(row_text(buffer, 0), "中" + std::string(LONG_CLUSTER) + "文x") << "copy untouched";
}

// A copied buffer or cell keeps its text after the buffer it came from
// has been reset and repainted, which reuses the room of its long texts.
TEST(Cell, CopiesOutliveTheBufferTheyCameFrom) {
  Buffer painted({0, 0, 2, 1});
  painted.set_string(0, 0, LONG_CLUSTER, {});
  const Buffer copy = painted;
  Buffer target({0, 0, 2, 1});
  target.set_cell(1, 0, painted.at(0, 0));
  Buffer assigned;
  assigned = painted;

  painted.reset();
  painted.set_string(0, 0, OTHER_LONG_CLUSTER, {});
  EXPECT_EQ(painted.at(0, 0).symbol(), OTHER_LONG_CLUSTER);
  EXPECT_EQ(copy.at(0, 0).symbol(), LONG_CLUSTER);
  EXPECT_EQ(target.at(1, 0).symbol(), LONG_CLUSTER);
  EXPECT_EQ(assigned.at(0, 0).symbol(), LONG_CLUSTER);
  EXPECT_EQ(copy.at(0, 0), target.at(1, 0));
}

}  // namespace
}  // namespace tui
