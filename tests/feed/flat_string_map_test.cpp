#include "common/flat_string_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace scanner {
namespace {

struct Named {
  std::string text;
  int number = 0;
  friend bool operator==(const Named&, const Named&) = default;
};

std::map<std::string, Named> contents(const FlatStringMap<Named>& map) {
  return {map.begin(), map.end()};
}

TEST(FlatStringMap, ReplacesWholeOnAssignAndKeepsOnEmplace) {
  FlatStringMap<Named> map;
  EXPECT_TRUE(map.insert_or_assign("AAPL", Named{"first", 1}));
  EXPECT_FALSE(map.insert_or_assign("AAPL", Named{"second", 2}));
  EXPECT_FALSE(map.emplace("AAPL", Named{"third", 3}));
  EXPECT_TRUE(map.emplace("aapl", Named{"lower", 4}));  // keys compare exactly

  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("AAPL"), (Named{"second", 2}));
  EXPECT_EQ(map.at("aapl"), (Named{"lower", 4}));
  EXPECT_FALSE(map.contains("AAPL "));
  EXPECT_EQ(map.find("MSFT"), map.end());
  EXPECT_THROW((void)map.at("MSFT"), std::out_of_range);
}

// The usual call moves a record in under a view of its own text: the key
// must be read before the value moves, for short (inline) and long texts.
TEST(FlatStringMap, KeyMayViewTheTextOfTheValueMovedIn) {
  FlatStringMap<Named> map;
  for (std::string text : {"IBM", "A-SYMBOL-LONGER-THAN-ANY-INLINE-BUFFER"}) {
    SCOPED_TRACE(text);
    Named value{text, 7};
    map.insert_or_assign(value.text, std::move(value));
    ASSERT_TRUE(map.contains(text));
    EXPECT_EQ(map.at(text).text, text);
    Named replacement{text, 8};
    map.insert_or_assign(replacement.text, std::move(replacement));
    EXPECT_EQ(map.at(text).number, 8);
  }
  EXPECT_EQ(map.size(), 2u);
}

// Growth rebuilds the index many times and clear() keeps the arrays: every
// key stays reachable through both, and a refill after clear() starts empty.
TEST(FlatStringMap, EveryKeyReachableThroughGrowthAndRefill) {
  FlatStringMap<Named> map;
  std::map<std::string, Named> expected;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    map.clear();
    expected.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("S0"), map.end());
    for (int i = 0; i < 5'000; ++i) {
      const std::string key = "S" + std::to_string(i * (round + 1));
      map.insert_or_assign(key, Named{key, i});
      expected.insert_or_assign(key, Named{key, i});
    }
    EXPECT_EQ(contents(map), expected);
    for (const auto& [key, value] : expected)
      ASSERT_EQ(map.at(key), value) << key;
  }
}

TEST(FlatStringMap, EmptyAndBinaryKeysAreOrdinaryKeys) {
  FlatStringMap<Named> map;
  const std::string with_nul("A\0B", 3);
  map.insert_or_assign("", Named{"empty", 1});
  map.insert_or_assign(with_nul, Named{"nul", 2});
  map.insert_or_assign("A", Named{"a", 3});
  EXPECT_EQ(map.at("").number, 1);
  EXPECT_EQ(map.at(with_nul).number, 2);
  EXPECT_EQ(map.at("A").number, 3);
  map.reserve(10'000);
  EXPECT_EQ(map.at(with_nul).number, 2);
}

}  // namespace
}  // namespace scanner
