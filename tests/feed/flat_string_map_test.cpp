#include "common/flat_string_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The batch looks ahead by hashes taken before any value moves: it must
// give what storing the values one by one gives, with repeats inside one
// batch (the last wins), keys viewing their values' texts, and the index
// growing in the middle of the batch.
TEST(FlatStringMap, BatchStoresAsOneByOne) {
  FlatStringMap<Named> batched;
  FlatStringMap<Named> one_by_one;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<Named> values;
    for (int i = 0; i < 300; ++i) {
      // Every seventh key repeats one 40 positions back; long texts too.
      const int key = i % 7 == 6 && i >= 40 ? i - 40 : i + 1000 * round;
      values.push_back({"K" + std::to_string(key) + (key % 5 == 0 ? std::string(30, 'x') : ""),
                        i + 1000 * round});
    }
    std::vector<Named> copies = values;
    batched.insert_or_assign_each(
        values, [](const Named& value) -> std::string_view { return value.text; });
    for (auto& copy : copies)
      one_by_one.insert_or_assign(copy.text, std::move(copy));
    EXPECT_EQ(contents(batched), contents(one_by_one));
    EXPECT_TRUE(std::equal(batched.begin(), batched.end(), one_by_one.begin(), one_by_one.end()));
  }
  std::vector<Named> none;
  batched.insert_or_assign_each(none,
                                [](const Named& value) -> std::string_view { return value.text; });
  EXPECT_EQ(batched.size(), one_by_one.size());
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

// Entries keyed by their own text take a whole array in place of theirs: a
// later entry of a key wins at the earlier one's place, the old entries come
// back, and every key is found at its place.
TEST(FlatStringMap, AdoptedArrayBecomesTheEntries) {
  using OwnKeyed = FlatStringMap<Named, KeyInValue<Named, &Named::text>>;
  OwnKeyed map;
  map.insert_or_assign("OLD", Named{"OLD", 1});
  std::vector<Named> adopted = {{"A", 1}, {"B", 2}, {"A", 3}, {"C", 4}, {"B", 5}, {"D", 6}};
  for (int i = 0; i < 100; ++i)
    adopted.push_back({"K" + std::to_string(i), i});  // the index grows
  std::vector<std::pair<std::size_t, int>> told;
  map.adopt(adopted, [&](std::size_t position, const Named& stored) {
    told.emplace_back(position, stored.number);
  });
  EXPECT_EQ(adopted, (std::vector<Named>{{"OLD", 1}}));
  ASSERT_EQ(map.size(), 104u);
  const std::vector<Named> first = {map.begin(), map.begin() + 4};
  EXPECT_EQ(first, (std::vector<Named>{{"A", 3}, {"B", 5}, {"C", 4}, {"D", 6}}));
  ASSERT_EQ(told.size(), map.size());
  for (std::size_t position = 0; position < map.size(); ++position) {
    const Named& entry = *(map.begin() + static_cast<std::ptrdiff_t>(position));
    EXPECT_EQ(told[position], std::make_pair(position, entry.number));
    EXPECT_EQ(&map.at(entry.text), &entry);
  }
  EXPECT_FALSE(map.contains("OLD"));
  EXPECT_TRUE(map.insert_or_assign(Named{"E", 7}.text, Named{"E", 7}));
  EXPECT_EQ(map.at("E").number, 7);
}

}  // namespace
}  // namespace scanner
