/*
 * Checks how an area is divided along one axis and how rectangles shrink and overlap. Fixed
 * lengths are served first, in order, and fills share what is left by weight. The slots follow
 * each other without gaps, and a slot that gets no room stays in the result with size zero, so its
 * index still holds.
 */
#include <gtest/gtest.h>

#include "tui/rect.hpp"

namespace tui {
namespace {

using C = Constraint;

TEST(Split, VerticalLengthsFirstThenFills) {
  struct Case {
    const char* name;
    std::uint16_t height;
    std::vector<Rect> expected;
  };
  // The screen's own split: a header of 6 rows, the rest below.
  const Case cases[] = {
      {"roomy", 24, {{0, 0, 80, 6}, {0, 6, 80, 18}}},
      {"exactly the header", 6, {{0, 0, 80, 6}, {0, 6, 80, 0}}},
      {"shorter than the header", 4, {{0, 0, 80, 4}, {0, 4, 80, 0}}},
      {"nothing", 0, {{0, 0, 80, 0}, {0, 0, 80, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Of 24 rows the header takes 6 and leaves 18. Of 4 rows it takes all 4, and the second slot
    // is empty at y = 4.
    EXPECT_EQ(split_vertical({0, 0, 80, c.height}, {C::length(6), C::fill()}), c.expected);
  }
}

TEST(Split, FillBetweenLengthsAndOffsetArea) {
  // Tab row, spacer, table, hints inside a box interior that starts at (1, 7).
  const auto slots =
      split_vertical({1, 7, 78, 16}, {C::length(1), C::length(1), C::fill(), C::length(1)});
  // The three lengths use 3 of the 16 rows, so the fill gets 13 and the last slot starts at 7 + 1
  // + 1 + 13 = 22.
  const std::vector<Rect> expected{{1, 7, 78, 1}, {1, 8, 78, 1}, {1, 9, 78, 13}, {1, 22, 78, 1}};
  EXPECT_EQ(slots, expected);

  // Too short for all the lengths: served in order, the fill gets nothing.
  const auto cramped =
      split_vertical({0, 0, 10, 2}, {C::length(1), C::length(1), C::fill(), C::length(1)});
  const std::vector<Rect> cramped_expected{
      {0, 0, 10, 1}, {0, 1, 10, 1}, {0, 2, 10, 0}, {0, 2, 10, 0}};
  EXPECT_EQ(cramped, cramped_expected);
}

TEST(Split, FillsShareByWeightWithoutLosingCells) {
  const auto slots = split_horizontal({0, 0, 10, 1}, {C::fill(), C::fill(), C::fill()});
  ASSERT_EQ(slots.size(), 3u);
  // Ten cells do not divide by three. The test leaves open which slot gets the extra cell, but
  // none may be lost.
  EXPECT_EQ(slots[0].width + slots[1].width + slots[2].width, 10);
  EXPECT_EQ(slots[2].right(), 10);
  for (const Rect& slot : slots)
    EXPECT_GE(slot.width, 3);

  // After the length of 3, nine columns remain, shared 1 to 2 as 3 and 6.
  const auto weighted = split_horizontal({5, 2, 12, 3}, {C::fill(1), C::length(3), C::fill(2)});
  const std::vector<Rect> expected{{5, 2, 3, 3}, {8, 2, 3, 3}, {11, 2, 6, 3}};
  EXPECT_EQ(weighted, expected);
}

TEST(RectGeometry, InnerAndIntersection) {
  EXPECT_EQ((Rect{0, 6, 80, 18}.inner(1)), (Rect{1, 7, 78, 16}));
  // Taking one column from each side of a width of 2 leaves nothing.
  EXPECT_TRUE((Rect{0, 0, 2, 5}.inner(1)).empty());
  EXPECT_EQ((Rect{0, 0, 10, 10}.intersection({5, 5, 10, 10})), (Rect{5, 5, 5, 5}));
  EXPECT_TRUE((Rect{0, 0, 3, 3}.intersection({5, 5, 1, 1})).empty());
}

}  // namespace
}  // namespace tui
