/*
 * Runs the guarded container operations on arrays, dictionaries, sets and ordered sets with absent
 * objects, absent keys and positions outside the container, and checks what they answer, what they
 * leave in the container and what they log. Typed containers and JsonValue go through the same
 * calls, so the two must agree. The fixture's takeErrors() returns the error texts logged so far
 * and forgets them, so its place in a test decides which calls a check covers. The larger tests
 * are tables whose rows hold an operation, its answer, the contents afterwards and the exact log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/NSObject.h"
#include "Vessa/Extension/Guards/GuardTestSupport.h"
#include "Vessa/Extension/Guards/ArrayGuards.h"
#include "Vessa/Extension/Guards/DictionaryGuards.h"
#include "Vessa/Extension/Guards/OrderedSetGuards.h"
#include "Vessa/Extension/Guards/SetGuards.h"

namespace g = vsa::guarded;
using guardtest::GuardTest;
using guardtest::Texts;

namespace {

// The object kind stored in the arrays and sets here. Its description is what a refusal prints
// between brackets, so item("z") shows up in the log as [Item z].
class Item : public NSObject {
    PF_CLASS(Item, NSObject)
  public:
    std::string name;
    std::string description() const override { return "Item " + name; }
};

Ref<Item> item(const std::string& name) {
    auto i = alloc<Item>();
    i->name = name;
    return i;
}

using ArrayGuardTest = GuardTest;

// Reads one position from a vector and from a JSON array of the same two texts. Inside, both give
// a pointer to the element; outside, both give a null pointer and write the index to the log.
TEST_F(ArrayGuardTest, IndexReadsAnswerNothingWithTheIndexOutside) {
    const std::vector<std::string> two{"a", "b"};
    const JsonValue json = JsonValue::array({"a", "b"});
    struct Case {
        // Signed, so that -1 can reach the subscript read as it is; the plain read gets the same
        // number cast to unsigned.
        int64_t index;
        bool subscript;
        const char* expected;  // nullptr: nothing
        Texts log;
    };
    const Case cases[] = {
        {0, false, "a", {}},
        {1, true, "b", {}},
        {2, false, nullptr, {"NSArray invalid index:[2]"}},
        {2, true, nullptr, {"NSArray invalid index:[2]"}},
        // A negative subscript counts as too large and is written signed.
        {-1, true, nullptr, {"NSArray invalid index:[-1]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::string* v = c.subscript ? g::objectAtIndexedSubscript(two, c.index)
                                           : g::objectAtIndex(two, uint64_t(c.index));
        const JsonValue* j = c.subscript ? g::objectAtIndexedSubscript(json, c.index)
                                         : g::objectAtIndex(json, uint64_t(c.index));
        if (c.expected) {
            // Stops here on a null pointer, because the next two lines dereference both results.
            ASSERT_TRUE(v && j);
            EXPECT_EQ(*v, c.expected);
            EXPECT_EQ(*j, c.expected);
        } else {
            EXPECT_EQ(v, nullptr);
            EXPECT_EQ(j, nullptr);
        }
        // The vector and the JSON array were both read, so the log must hold the row's entries
        // twice: index 2 gives the text with [2] two times.
        Texts both = c.log;
        both.insert(both.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(takeErrors(), both);
    }
    // The unsigned read writes a huge index as unsigned.
    EXPECT_EQ(g::objectAtIndex(two, uint64_t(-1)), nullptr);
    // Casting -1 to 64 unsigned bits gives 2^64 - 1, which is the number in the text. Only the
    // vector was read here, so there is one entry.
    EXPECT_EQ(takeErrors(), Texts{"NSArray invalid index:[18446744073709551615]"});
}

// A range that starts inside is cut to what is left: {3, 10} in five elements keeps 5 - 3 = 2 of
// them, 3 and 4. A start at the count gives an empty array for length 0 and nothing at all for
// length 1.
TEST_F(ArrayGuardTest, SubarrayCutsBackFromInsideAndAnswersNothingFromTheEnd) {
    const std::vector<int> five{0, 1, 2, 3, 4};
    const JsonValue json = JsonValue::array({0, 1, 2, 3, 4});
    struct Case {
        NSRange range;
        // An absent value means that no array came back, which differs from an empty one: {5, 1}
        // expects the first and {5, 0} the second.
        std::optional<std::vector<int>> expected;
    };
    // For {2, UINT64_MAX} the sum of location and length wraps to 1, so a test on that sum would
    // see an end before the start. The expected answer comes from the room left, 5 - 2 = 3
    // elements.
    const Case cases[] = {
        {{1, 2}, std::vector<int>{1, 2}},
        {{3, 10}, std::vector<int>{3, 4}},
        {{5, 1}, std::nullopt},
        {{5, 0}, std::vector<int>{}},
        {{0, 5}, std::vector<int>{0, 1, 2, 3, 4}},
        // A length that would wrap location + length around is past the end.
        {{2, UINT64_MAX}, std::vector<int>{2, 3, 4}},
        {{UINT64_MAX, 2}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(g::detail::describeRange(c.range));
        EXPECT_EQ(g::subarrayWithRange(five, c.range), c.expected);
        auto j = g::subarrayWithRange(json, c.range);
        // Compares presence first and stops on a difference, since the expected array is
        // dereferenced below whenever the JSON call gave a result.
        ASSERT_EQ(j.has_value(), c.expected.has_value());
        if (j) {
            EXPECT_EQ(*j, JsonValue(*c.expected));
        }
    }
    // One check after the loop is enough, because no row may log, not even the two that answer
    // nothing. Index reads differ here: they do write an entry.
    EXPECT_EQ(takeErrors(), Texts{});
}

// Building an array from a list drops the absent entries, while adding an absent object gives back
// an equal array and logs the attempt.
TEST_F(ArrayGuardTest, BuildingSkipsAbsentEntriesAndAddingNothingCopies) {
    auto a = item("a");
    auto c = item("c");
    // The entries after an absent one move up, so c lands at index 1 and no gap is left.
    auto built = g::arrayWithObjects<Ref<Item>>({a, nullptr, c});
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0], a);
    EXPECT_EQ(built[1], c);

    const JsonValue x = "x", z = 3;
    auto fromPointers = g::arrayWithObjects<const JsonValue*>({&x, nullptr, &z});
    EXPECT_EQ(JsonValue(fromPointers), JsonValue::array({"x", 3}));
    // The result compares equal to a vector of plain strings: the optionals are unwrapped as the
    // absent ones are dropped.
    auto fromOptionals = g::arrayWithObjects<std::optional<std::string>>({"p", std::nullopt});
    EXPECT_EQ(fromOptionals, std::vector<std::string>{"p"});
    EXPECT_EQ(takeErrors(), Texts{});  // building writes nothing

    auto copy = g::arrayByAddingObject(built, Ref<Item>());
    EXPECT_EQ(copy, built);
    // The object is already in the array and is added again, so 2 + 1 = 3; arrays accept
    // duplicates. The source array is not changed by either call.
    auto longer = g::arrayByAddingObject(built, a);
    EXPECT_EQ(longer.size(), 3u);
    const JsonValue arr = JsonValue::array({1});
    // The cast gives the null pointer a type, so the call receives an absent JsonValue and not a
    // bare nullptr.
    EXPECT_EQ(g::arrayByAddingObject(arr, static_cast<const JsonValue*>(nullptr)), arr);
    EXPECT_EQ(g::arrayByAddingObject(arr, 2), JsonValue::array({1, 2}));
    // Two of the four calls had an absent object, and these are their entries; the two that added
    // something wrote none.
    EXPECT_EQ(takeErrors(),
              (Texts{"attempt to append nil object", "attempt to append nil object"}));
}

// Runs each array mutator on a fresh array of a and b. A refused call must answer false, leave
// both names in place and log the arguments it was given.
TEST_F(ArrayGuardTest, MutatorsRefuseBadArgumentsWithTheirEntries) {
    using Op = std::function<bool(std::vector<Ref<Item>>&)>;
    // An empty reference plays the absent object. The lambdas capture it by reference, so it has
    // to be declared before the table and outlive it.
    const Ref<Item> none;
    struct Case {
        const char* name;
        Op op;
        // The answer means that the call was accepted, not that the contents differ: removing the
        // empty range {2, 0} answers true and still leaves a and b.
        bool changed;
        std::vector<std::string> after;  // names left in the array
        Texts log;
    };
    // With two elements, insertion accepts positions 0 to 2, while removal and replacement accept
    // 0 and 1. The object and the position are checked separately, so a call with both wrong logs
    // two entries, the one about the object first.
    const Case cases[] = {
        {"add", [](auto& v) { return g::addObject(v, item("z")); }, true, {"a", "b", "z"}, {}},
        {"add nil",
         [&](auto& v) { return g::addObject(v, none); },
         false,
         {"a", "b"},
         {"Invalid args addObject:[(null)]"}},
        {"insert at count appends",
         [](auto& v) { return g::insertObject(v, item("z"), 2); },
         true,
         {"a", "b", "z"},
         {}},
        {"insert at 0",
         [](auto& v) { return g::insertObject(v, item("z"), 0); },
         true,
         {"z", "a", "b"},
         {}},
        {"insert past count",
         [](auto& v) { return g::insertObject(v, item("z"), 3); },
         false,
         {"a", "b"},
         {"NSMutableArray vsa_insertObject[Item z] atIndex:[3] out of bound:[2]"}},
        {"insert nil past count",
         [&](auto& v) { return g::insertObject(v, none, 3); },
         false,
         {"a", "b"},
         {"Invalid args insertObject:[(null)] atIndex:[3]",
          "NSMutableArray vsa_insertObject[(null)] atIndex:[3] out of bound:[2]"}},
        {"insert nil inside",
         [&](auto& v) { return g::insertObject(v, none, 1); },
         false,
         {"a", "b"},
         {"Invalid args insertObject:[(null)] atIndex:[1]"}},
        {"remove", [](auto& v) { return g::removeObjectAtIndex(v, 0); }, true, {"b"}, {}},
        {"remove at count",
         [](auto& v) { return g::removeObjectAtIndex(v, 2); },
         false,
         {"a", "b"},
         {"NSMutableArray vsa_removeObjectAtIndex:[2] out of bound:[2]"}},
        {"replace",
         [](auto& v) { return g::replaceObjectAtIndex(v, 1, item("z")); },
         true,
         {"a", "z"},
         {}},
        {"replace at count",
         [](auto& v) { return g::replaceObjectAtIndex(v, 2, item("z")); },
         false,
         {"a", "b"},
         {"NSMutableArray vsa_replaceObjectAtIndex:[2] withObject:[Item z] out of bound:[2]"}},
        {"replace nil at count",
         [&](auto& v) { return g::replaceObjectAtIndex(v, 2, none); },
         false,
         {"a", "b"},
         {"Invalid args replaceObjectAtIndex:[2] withObject:[(null)]",
          "NSMutableArray vsa_replaceObjectAtIndex:[2] withObject:[(null)] out of bound:[2]"}},
        {"remove range",
         [](auto& v) {
             // Ends at 0 + 2 = 2, which equals the count, so the whole array may go.
             return g::removeObjectsInRange(v, {0, 2});
         },
         true,
         {},
         {}},
        {"remove empty range at end",
         [](auto& v) {
             // A range may start at the count as long as its length is 0; 2 + 0 does not pass the
             // end.
             return g::removeObjectsInRange(v, {2, 0});
         },
         true,
         {"a", "b"},
         {}},
        {"remove range one past",
         [](auto& v) {
             // Ends at 1 + 2 = 3, one past the count of 2. The call is refused as a whole, where
             // subarrayWithRange would have cut the range down.
             return g::removeObjectsInRange(v, {1, 2});
         },
         false,
         {"a", "b"},
         {"Invalid args removeObjectsInRange:[{1, 2}]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that no row sees what an earlier operation did.
        std::vector<Ref<Item>> v{item("a"), item("b")};
        EXPECT_EQ(c.op(v), c.changed);
        // Compares names and not objects, because the rows create their own item("z") inside the
        // lambda and the table has no reference to it. Reading the name also relies on no empty
        // reference having been stored.
        std::vector<std::string> names;
        for (const auto& i : v) names.push_back(i->name);
        EXPECT_EQ(names, c.after);
        EXPECT_EQ(takeErrors(), c.log);
    }
}

// Takes a JSON array through a chain of accepted and refused calls, then calls array operations on
// JSON values of other kinds.
TEST_F(ArrayGuardTest, JsonArraysTakeTheSameChecksAndOtherKindsAreRefused) {
    // The calls build on each other, so their order matters: [a, b] becomes [a, b, z], then [7, b,
    // z], then [7, z]. The count is 3 from the insertion until the last removal, which is why the
    // bounds in the log read [3].
    JsonValue arr = JsonValue::array({"a", "b"});
    const JsonValue* absent = nullptr;
    EXPECT_FALSE(g::addObject(arr, absent));
    EXPECT_TRUE(g::insertObject(arr, "z", 2));
    // Both arguments are wrong, an absent object and position 9 with a count of 3, so this one
    // call writes two entries.
    EXPECT_FALSE(g::insertObject(arr, std::optional<std::string>(), 9));
    EXPECT_FALSE(g::removeObjectAtIndex(arr, 3));
    EXPECT_TRUE(g::replaceObjectAtIndex(arr, 0, 7));
    // Ends at 2 + 2 = 4, past the count of 3, so nothing is removed, although the element at index
    // 2 exists.
    EXPECT_FALSE(g::removeObjectsInRange(arr, {2, 2}));
    EXPECT_TRUE(g::removeObjectsInRange(arr, {1, 1}));
    EXPECT_EQ(arr, JsonValue::array({7, "z"}));
    EXPECT_EQ(
        takeErrors(),
        (Texts{"Invalid args addObject:[(null)]", "Invalid args insertObject:[(null)] atIndex:[9]",
               "NSMutableArray vsa_insertObject[(null)] atIndex:[9] out of bound:[3]",
               "NSMutableArray vsa_removeObjectAtIndex:[3] out of bound:[3]",
               "Invalid args removeObjectsInRange:[{2, 2}]"}));

    // A reply that holds a dictionary, a string or null where an array was
    // expected: the operation is one the value does not have.
    JsonValue dict = {{"k", 1}};
    JsonValue text = "s";
    JsonValue null;
    EXPECT_EQ(g::objectAtIndex(dict, 0), nullptr);
    EXPECT_FALSE(g::addObject(text, 1));
    EXPECT_EQ(g::subarrayWithRange(null, {0, 0}), std::nullopt);
    // The refused calls must leave the values as they were; in particular, none of them turns into
    // an array.
    EXPECT_EQ(dict, (JsonValue{{"k", 1}}));
    EXPECT_EQ(text, "s");
    EXPECT_TRUE(null.is_null());
    // The entry names the kind of value found and the operation asked of it. It is written even
    // for subarrayWithRange, which logs nothing on a real array.
    EXPECT_EQ(takeErrors(), (Texts{"[NSDictionary objectAtIndex:]", "[NSString addObject:]",
                                   "[NSNull subarrayWithRange:]"}));
}

using DictionaryGuardTest = GuardTest;

// Absent arguments come as null pointers or as empty optionals, and both are refused in the same
// way. Unlike the array mutators, these calls log nothing when they refuse.
TEST_F(DictionaryGuardTest, AbsentKeysAndObjectsAreRefusedSilently) {
    JsonValue d = {{"a", 1}};
    const char* noKey = nullptr;
    const JsonValue* noObject = nullptr;
    EXPECT_FALSE(g::setObject(d, noObject, "b"));
    EXPECT_FALSE(g::setObject(d, 2, noKey));
    EXPECT_FALSE(g::setObject(d, std::optional<std::string>(), std::string("b")));
    EXPECT_EQ(g::objectForKey(d, noKey), nullptr);
    EXPECT_EQ(g::objectForKey(d, std::optional<std::string>()), nullptr);
    EXPECT_FALSE(g::removeObjectForKey(d, noKey));
    EXPECT_EQ(d, (JsonValue{{"a", 1}}));
    EXPECT_EQ(takeErrors(), Texts{});

    // Present arguments behave as usual.
    EXPECT_TRUE(g::setObject(d, std::optional<std::string>("x"), std::string("b")));
    // Guards the dereference on the next line, which looks the key up a second time.
    ASSERT_NE(g::objectForKey(d, "b"), nullptr);
    EXPECT_EQ(*g::objectForKey(d, "b"), "x");
    // A key that is not there gives the same null pointer as an absent key, so the answer alone
    // cannot tell the two apart.
    EXPECT_EQ(g::objectForKey(d, "missing"), nullptr);
    EXPECT_TRUE(g::removeObjectForKey(d, "a"));
    EXPECT_EQ(d, (JsonValue{{"b", "x"}}));

    // Dictionary calls on a JSON array do write an entry, even though the arguments are fine. The
    // check below also covers the accepted calls above, which must have added nothing.
    JsonValue list = JsonValue::array();
    EXPECT_EQ(g::objectForKey(list, "a"), nullptr);
    EXPECT_FALSE(g::setObject(list, 1, "a"));
    EXPECT_EQ(list, JsonValue::array());
    EXPECT_EQ(takeErrors(), (Texts{"[NSArray objectForKey:]", "[NSArray setObject:forKey:]"}));
}

// Objects and keys are paired by position, and a pair missing either side is dropped without
// stopping the rest.
TEST_F(DictionaryGuardTest, BuildingDropsEachPairWithAnAbsentSide) {
    const JsonValue one = 1, three = "three";
    // Four pairs come out of the two lists: 1 with k1 and "three" with k3 are kept, while k2 has
    // no object and the last 1 has no key.
    std::vector<const JsonValue*> objects{&one, nullptr, &three, &one};
    std::vector<const char*> keys{"k1", "k2", "k3", nullptr};
    JsonValue d = g::dictionaryWithObjects(objects, keys);
    EXPECT_EQ(d.dump(), R"({"k1":1,"k3":"three"})");
    // The side that was present is printed, which shows which pair was lost: [k2] for the first
    // and the object [1] for the second.
    EXPECT_EQ(takeErrors(), (Texts{"Invalid args dictionaryWithObject:[(null)] forKey:[k2]",
                                   "Invalid args dictionaryWithObject:[1] forKey:[(null)]"}));
}

using SetGuardTest = GuardTest;

// Runs the same two calls on an ordered std::set of references and on a hashed set of strings. An
// absent object answers false, changes nothing and, unlike in a dictionary, is logged.
TEST_F(SetGuardTest, AbsentObjectsAreNeitherAddedNorRemoved) {
    auto a = item("a");
    std::set<Ref<Item>> set{a};
    EXPECT_FALSE(g::addObject(set, Ref<Item>()));
    EXPECT_FALSE(g::removeObject(set, Ref<Item>()));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(g::removeObject(set, a));
    EXPECT_TRUE(set.empty());

    std::unordered_set<std::string> names;
    const char* none = nullptr;
    EXPECT_TRUE(g::addObject(names, "x"));
    EXPECT_FALSE(g::addObject(names, none));
    EXPECT_FALSE(g::removeObject(names, none));
    EXPECT_EQ(names, (std::unordered_set<std::string>{"x"}));
    // The entries follow the order of the refused calls, an add and a remove for each of the two
    // sets. These texts have no colon before the bracket, while the array ones do, and the
    // comparison is exact.
    EXPECT_EQ(takeErrors(),
              (Texts{"Invalid args addObject[(null)]", "Invalid args removeObject[(null)]",
                     "Invalid args addObject[(null)]", "Invalid args removeObject[(null)]"}));
}

using OrderedSetGuardTest = GuardTest;

// An absent object must give no container, so a caller has to test the optional before using it.
TEST_F(OrderedSetGuardTest, MakingFromAnAbsentObjectMakesNothingAtAll) {
    const char* none = nullptr;
    EXPECT_EQ(g::orderedset::initWithObject(none), std::nullopt);  // not an empty set
    EXPECT_EQ(takeErrors(), Texts{"Invalid args initWithObject:[(null)]"});
    // A character literal yields string elements, and the ordered set itself is a plain vector of
    // them.
    EXPECT_EQ(g::orderedset::initWithObject("a"), (std::optional<std::vector<std::string>>{{"a"}}));

    // The class-level constructors of sets and ordered sets answer alike.
    EXPECT_EQ(g::orderedset::orderedSetWithObject(none), std::nullopt);
    EXPECT_EQ(g::setWithObject(none), std::nullopt);
    // Each entry carries the name of the constructor that was called, so the otherwise equal
    // refusals can be told apart.
    EXPECT_EQ(takeErrors(), (Texts{"Invalid args orderedSetWithObject:[(null)]",
                                   "Invalid args setWithObject:[(null)]"}));
    EXPECT_EQ(g::setWithObject(std::string("s")), (std::optional<std::set<std::string>>{{"s"}}));

    const std::vector<std::string> set{"a", "b"};
    ASSERT_NE(g::orderedset::objectAtIndex(set, 1), nullptr);
    EXPECT_EQ(*g::orderedset::objectAtIndex(set, 1), "b");
    // Index 2 equals the count, so nothing comes back. The array read of the same index would log
    // an entry.
    EXPECT_EQ(g::orderedset::objectAtIndex(set, 2), nullptr);
    EXPECT_EQ(takeErrors(), Texts{});  // an index read writes nothing
}

// Ordered sets follow the array's position limits but also refuse an object they already hold, and
// they log at most one entry for a call.
TEST_F(OrderedSetGuardTest, MutatorsWriteOneEntryWhicheverArgumentIsBad) {
    using Set = std::vector<std::string>;
    using Op = std::function<bool(Set&)>;
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        Op op;
        // False has two meanings here: a bad argument, which is logged, or an object already held,
        // which is not.
        bool changed;
        Set after;
        Texts errors;
    };
    // Inserting an absent object at 3 is wrong twice yet gives a single entry, where the array
    // version writes two. Replacing index 1 with a would leave a at both positions, so that row
    // expects false, an unchanged set and an empty log.
    const Case cases[] = {
        {"add",
         [&](Set& s) { return g::orderedset::addObject(s, std::string("c")); },
         true,
         {"a", "b", "c"},
         {}},
        {"add held",
         [&](Set& s) { return g::orderedset::addObject(s, std::string("a")); },
         false,
         {"a", "b"},
         {}},
        {"add absent",
         [&](Set& s) { return g::orderedset::addObject(s, none); },
         false,
         {"a", "b"},
         {"Invalid args addObject:[(null)]"}},
        {"insert at count",
         [&](Set& s) { return g::orderedset::insertObject(s, std::string("c"), 2); },
         true,
         {"a", "b", "c"},
         {}},
        {"insert past count",
         [&](Set& s) { return g::orderedset::insertObject(s, std::string("c"), 3); },
         false,
         {"a", "b"},
         {"Invalid args insertObject:[c] atIndex:[3]"}},
        {"insert absent past count",
         [&](Set& s) { return g::orderedset::insertObject(s, none, 3); },
         false,
         {"a", "b"},
         {"Invalid args insertObject:[(null)] atIndex:[3]"}},
        {"remove",
         [&](Set& s) { return g::orderedset::removeObjectAtIndex(s, 0); },
         true,
         {"b"},
         {}},
        {"remove at count",
         [&](Set& s) { return g::orderedset::removeObjectAtIndex(s, 2); },
         false,
         {"a", "b"},
         {"Invalid args removeObjectAtIndex:[2]"}},
        {"replace",
         [&](Set& s) { return g::orderedset::replaceObjectAtIndex(s, 1, std::string("z")); },
         true,
         {"a", "z"},
         {}},
        {"replace at count",
         [&](Set& s) { return g::orderedset::replaceObjectAtIndex(s, 2, std::string("z")); },
         false,
         {"a", "b"},
         {"Invalid args replaceObjectAtIndex:[2] withObject:[z]"}},
        {"replace absent at count",
         [&](Set& s) { return g::orderedset::replaceObjectAtIndex(s, 2, none); },
         false,
         {"a", "b"},
         {"Invalid args replaceObjectAtIndex:[2] withObject:[(null)]"}},
        {"replace with a held one",
         [&](Set& s) { return g::orderedset::replaceObjectAtIndex(s, 1, std::string("a")); },
         false,
         {"a", "b"},
         {}},
    };
    for (const auto& c : cases) {
        // A fresh set per row keeps the rows independent. The row's name is attached to the checks
        // so that a failure shows which one it was.
        Set set{"a", "b"};
        EXPECT_EQ(c.op(set), c.changed) << c.name;
        EXPECT_EQ(set, c.after) << c.name;
        EXPECT_EQ(takeErrors(), c.errors) << c.name;
    }
}

}  // namespace
