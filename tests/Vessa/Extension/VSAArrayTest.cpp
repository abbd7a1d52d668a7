/*
 * Checks the list helpers on small vectors: mapping, filtering, splitting, iterating, folding,
 * joining and removing duplicates. Callbacks receive the element and its index in the input, and
 * some also a stop flag that ends the walk. The tests record what the callbacks saw as well as the
 * results, because visiting order and early stopping are part of the contract. A zero chunk size
 * is reported through the shared NSAssertionHandler, which the split test reads and then clears.
 */
#include <gtest/gtest.h>

#include "Core/NSAssertionHandler.h"
#include "Testing/Harness.h"
#include "Vessa/Extension/VSAArray.h"

namespace {

class VSAArrayTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so the harness lives exactly as long as one
    // test.
    platform::testing::Harness harness_;
};

TEST_F(VSAArrayTest, MapDropsNothingAndFilterKeepsOrder) {
    const std::vector<int> list = {1, 2, 3};
    std::vector<size_t> seen;
    // A callback result of nullopt is left out of the output: 2 gives nothing, so three inputs
    // become two strings.
    auto mapped = vsa_map(list, [&](int v, size_t i) -> std::optional<std::string> {
        seen.push_back(i);
        if (v == 2) return std::nullopt;
        return std::to_string(v * 10);
    });
    EXPECT_EQ(mapped, (std::vector<std::string>{"10", "30"}));
    // The index counts input positions, so the skipped element does not shift the ones after it.
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(NSArrayOperations::map(list, [](int v, size_t) { return std::optional<int>(v); }),
              list);
    // The predicate is false only for value 2 at index 1, so 2 is dropped only if the right index
    // is passed along.
    EXPECT_EQ(vsa_filter(list, [](int v, size_t i) { return v != 2 || i != 1; }),
              (std::vector<int>{1, 3}));
}

TEST_F(VSAArrayTest, SplitChunks) {
    struct Case {
        std::vector<int> list;
        int64_t size;
        bool keep;
        std::vector<std::vector<int>> chunks;
    };
    const std::vector<int> seven = {1, 2, 3, 4, 5, 6, 7};
    // Seven elements in chunks of 3 leave one over, which appears as {7} only when keep is true.
    // With size 8 the whole list is such a remainder, so it is either dropped or returned as the
    // single chunk. An empty list gives no chunks even with keep set.
    const Case cases[] = {
        {seven, 3, false, {{1, 2, 3}, {4, 5, 6}}},
        {seven, 3, true, {{1, 2, 3}, {4, 5, 6}, {7}}},
        {seven, 7, false, {{1, 2, 3, 4, 5, 6, 7}}},
        {seven, 8, false, {}},
        {seven, 8, true, {seven}},
        {{}, 3, true, {}},
    };
    for (const auto& c : cases) {
        auto chunks = vsa_split(c.list, c.size, c.keep);
        // No chunks is still a present, empty result; nullopt is what a size of 0 gives.
        ASSERT_TRUE(chunks);
        EXPECT_EQ(*chunks, c.chunks) << c.size << " " << c.keep;
    }
    EXPECT_TRUE(NSAssertionHandler::current().recordedFailures().empty());

    // A size of 0 records one assertion failure and the call still returns, with nullopt.
    EXPECT_EQ(vsa_split(seven, 0, true), std::nullopt);
    auto failures = NSAssertionHandler::current().recordedFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].description, "vsa_split方法中，count不能为0");
    NSAssertionHandler::current().clearRecorded();
}

TEST_F(VSAArrayTest, IterationForms) {
    const std::vector<std::string> list = {"a", "b", "c"};
    std::vector<std::string> visited;
    // Elements come in the order of the given indexes, not of the list, and 9 is skipped because
    // the list has three elements.
    vsa_each(list, std::vector<uint64_t>{2, 9, 0},
             [&](const std::string& v, size_t i) { visited.push_back(v + std::to_string(i)); });
    EXPECT_EQ(visited, (std::vector<std::string>{"c2", "a0"}));

    visited.clear();
    // The flag takes effect after the current call: "b" is still recorded, "c" is not reached.
    vsa_foreach(list, [&](const std::string& v, size_t, bool* stop) {
        visited.push_back(v);
        if (v == "b") *stop = true;
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b"}));

    visited.clear();
    vsa_each(list, [&](const std::string& v, size_t) { visited.push_back(v); });
    EXPECT_EQ(visited, list);

    int calls = 0;
    auto first = vsa_firstObjectPassingTest(list, [&](const std::string& v, size_t, bool*) {
        ++calls;
        return v != "a";
    });
    EXPECT_EQ(first, "b");
    // Two calls for three elements: the search ends at the first match.
    EXPECT_EQ(calls, 2);
    // Stopping without a match yields nothing; the element at which the flag was set is not
    // returned.
    EXPECT_EQ(vsa_firstObjectPassingTest(list,
                                         [](const std::string&, size_t, bool* stop) {
                                             *stop = true;
                                             return false;
                                         }),
              std::nullopt);
}

TEST_F(VSAArrayTest, ReduceJoinAndUnique) {
    const std::vector<int> empty;
    bool called = false;
    // An empty list returns the start value 7 without running the callback.
    EXPECT_EQ(vsa_reduce(empty, 7,
                         [&](int, size_t, int acc) {
                             called = true;
                             return acc;
                         }),
              7);
    EXPECT_FALSE(called);
    const std::vector<int> list = {1, 2, 3};
    // A result of nothing is what the next call receives.
    auto folded = vsa_reduce(list, std::optional<int>(0),
                             [](int v, size_t, std::optional<int> acc) -> std::optional<int> {
                                 if (v == 2) return std::nullopt;
                                 return acc.value_or(100) + v;
                             });
    // 0 + 1 = 1, then 2 yields nothing, then 3 sees no accumulator and gives 100 + 3 = 103.
    // Keeping the old value across the nothing would give 1 + 3 = 4 instead.
    EXPECT_EQ(folded, 103);

    EXPECT_EQ(vsa_joinedString(std::vector<std::string>{"a", "b"}, ", "), "a, b");
    EXPECT_EQ(vsa_joinedString(list, "-"), "1-2-3");
    // JSON strings are joined without quotes, and null is written as the word null.
    EXPECT_EQ(vsa_joinedString(std::vector<JsonValue>{"x", 2, nullptr}, "|"), "x|2|null");

    std::vector<int> mutableList = {1};
    // A mutable list is extended in place and returned by reference, while the const one below is
    // left alone and a new vector comes back.
    std::vector<int>& same = vsa_joined(mutableList, std::vector<int>{2, 3});
    EXPECT_EQ(&same, &mutableList);
    EXPECT_EQ(mutableList, list);
    const std::vector<int> fixed = {1};
    auto fresh = vsa_joined(fixed, std::vector<int>{2});
    EXPECT_EQ(fixed, std::vector<int>{1});
    EXPECT_EQ(fresh, (std::vector<int>{1, 2}));

    auto unique = vsa_unique(std::vector<std::string>{"a", "b", "a"});
    // Sorted before comparing, so the test does not depend on the order in which unique elements
    // are returned.
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(unique, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
