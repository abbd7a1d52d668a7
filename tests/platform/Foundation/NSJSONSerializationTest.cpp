/*
 * Pins down which texts and values the JSON layer accepts and what it reports when it refuses.
 * Reading is tested with a table of texts, each parsed with and without fragments allowed, and by
 * a round trip that compares the output with the input byte for byte. Writing is tested with
 * JsonValue input and with std::any input, where the held type decides whether there is a JSON
 * form at all. Refusal shows as an empty optional, with the reason in an optional NSError.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "Foundation/NSError.h"
#include "Foundation/NSJSONSerialization.h"

namespace {
// Error may be null; the tests below use that where only the result matters.
std::optional<JsonValue> read(const std::string& text, unsigned options, NSError* error) {
    return NSJSONSerialization::JSONObjectWithData(NSData::fromString(text), options, error);
}

TEST(NSJSONReading, ContainersFragmentsAndInvalidText) {
    struct Case {
        std::string text;
        bool plain;      // accepted without options
        bool fragments;  // accepted with AllowFragments
    } cases[] = {
        {R"({"a":1})", true, true},
        {R"([1,"x",null])", true, true},
        {"  {}  ", true, true},
        {"42", false, true},
        {R"("text")", false, true},
        {"true", false, true},
        {"null", false, true},
        {"", false, false},
        {"{", false, false},
        {R"({"a":1,})", false, false},
        {"[1] [2]", false, false},
        {"{'a':1}", false, false},
        {"NaN", false, false},
        {"\"\xff\"", false, false},                                     // invalid UTF-8
        {std::string(600, '[') + std::string(600, ']'), false, false},  // too deep
    };
    for (const auto& c : cases) {
        // Fresh errors for every case, so a code left by an earlier refusal cannot satisfy the
        // checks for this one.
        NSError e1, e2;
        auto plain = read(c.text, 0, &e1);
        // Mutable containers are requested as well, to show that combining the flags does not
        // change what is accepted.
        auto frag = read(c.text, NSJSONReadingAllowFragments | NSJSONReadingMutableContainers, &e2);
        EXPECT_EQ(plain.has_value(), c.plain) << c.text.substr(0, 40);
        EXPECT_EQ(frag.has_value(), c.fragments) << c.text.substr(0, 40);
        if (!plain) {
            EXPECT_EQ(e1.domain, NSCocoaErrorDomain);
            // Every refusal carries this one code, whether the text is empty, malformed, too
            // deeply nested or just a scalar without the fragments option.
            EXPECT_EQ(e1.code, 3840);
            EXPECT_FALSE(e1.localizedDescription.empty());
        }
    }
    EXPECT_FALSE(read("{", 0, nullptr));  // no out-parameter: no crash
    // 500 levels must parse while the table's 600 must not, so the depth limit may lie anywhere
    // between them.
    auto deepOk = read(std::string(500, '[') + std::string(500, ']'), 0, nullptr);
    EXPECT_TRUE(deepOk);
}

TEST(NSJSONReading, KeyOrderIsKeptThroughARoundTrip) {
    // The keys are deliberately not in alphabetical order, so a map that sorts them would be
    // noticed. The text has no spaces because the default output is compact and is compared with
    // it exactly.
    const std::string text = R"({"zeta":1,"alpha":{"y":[1,2.5,"中文"],"b":false},"mid":null})";
    auto v = read(text, 0, nullptr);
    ASSERT_TRUE(v);
    std::vector<std::string> keys;
    for (auto& [k, _] : v->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
    auto out = NSJSONSerialization::dataWithJSONObject(*v);
    ASSERT_TRUE(out);
    // This also shows that 1 stays an integer, 2.5 keeps its form and the non-ASCII text is
    // written as it is, not as escapes.
    EXPECT_EQ(out->toString(), text);
    // Sorting applies at every level: b moves ahead of y inside alpha too. Array elements keep
    // their order.
    auto sorted = NSJSONSerialization::dataWithJSONObject(*v, NSJSONWritingSortedKeys);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(sorted->toString(),
              R"({"alpha":{"b":false,"y":[1,2.5,"中文"]},"mid":null,"zeta":1})");
    // Plain values convert to JsonValue; no std::any overload gets in the way.
    EXPECT_EQ(
        NSJSONSerialization::dataWithJSONObject(std::string("s"), NSJSONWritingFragmentsAllowed)
            ->toString(),
        R"("s")");
    auto pretty =
        NSJSONSerialization::dataWithJSONObject(JsonValue{{"a", 1}}, NSJSONWritingPrettyPrinted);
    ASSERT_TRUE(pretty);
    // Pretty output indents by two spaces, puts a space after the colon but none before it, and
    // ends without a newline.
    EXPECT_EQ(pretty->toString(), "{\n  \"a\": 1\n}");
}

// JSON has no NaN or infinity and its strings must be valid UTF-8, so such values are refused at
// any depth, in keys as well as values. Allowing fragments only lifts the rule about the top
// level: a bare 5 passes with it, a bare NaN does not.
TEST(NSJSONWriting, RefusesValuesJSONCannotHold) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        JsonValue value;
        unsigned options;
        bool ok;
    } cases[] = {
        {"object", {{"a", 1}}, 0, true},
        {"NaN in array", JsonValue::array({1, nan}), 0, false},
        {"infinity deep", {{"a", {{"b", JsonValue::array({-inf})}}}}, 0, false},
        {"invalid UTF-8 value", {{"a", "\xc3\x28"}}, 0, false},
        {"invalid UTF-8 key", {{"\xff", 1}}, 0, false},
        {"scalar top level", 5, 0, false},
        {"scalar with fragments", 5, NSJSONWritingFragmentsAllowed, true},
        {"NaN with fragments", nan, NSJSONWritingFragmentsAllowed, false},
    };
    for (const auto& c : cases) {
        NSError error;
        auto data = NSJSONSerialization::dataWithJSONObject(c.value, c.options, &error);
        EXPECT_EQ(data.has_value(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(error.domain, NSCocoaErrorDomain) << c.name;
        }
        // The validity check takes no options, so it can only be compared with writes made without
        // any.
        if (c.options == 0) {
            EXPECT_EQ(NSJSONSerialization::isValidJSONObject(c.value), c.ok) << c.name;
        }
    }
}

TEST(NSJSONWriting, DynamicValuesOfUnsupportedTypesAreRefused) {
    // Stands for an application object with no JSON form; the table holds it through a shared_ptr.
    struct Opaque {};
    struct Case {
        const char* name;
        std::any value;
        unsigned options;
        // No text means that the write has to be refused.
        std::optional<std::string> text;
    } cases[] = {
        {"json", JsonValue{{"k", "v"}}, 0, R"({"k":"v"})"},
        {"string", std::string("s"), NSJSONWritingFragmentsAllowed, R"("s")"},
        {"c string", "c", NSJSONWritingFragmentsAllowed, R"("c")"},
        {"int", 7, NSJSONWritingFragmentsAllowed, "7"},
        {"int64", int64_t{-9}, NSJSONWritingFragmentsAllowed, "-9"},
        {"double", 2.5, NSJSONWritingFragmentsAllowed, "2.5"},
        {"bool", true, NSJSONWritingFragmentsAllowed, "true"},
        {"string without fragments", std::string("s"), 0, std::nullopt},
        {"date", std::chrono::system_clock::now(), NSJSONWritingFragmentsAllowed, std::nullopt},
        {"object", std::make_shared<Opaque>(), NSJSONWritingFragmentsAllowed, std::nullopt},
        {"empty", std::any(), NSJSONWritingFragmentsAllowed, std::nullopt},
    };
    for (const auto& c : cases) {
        NSError error;
        auto data = NSJSONSerialization::dataWithJSONObject(c.value, c.options, &error);
        // Both entry points for dynamic values must agree on every case, including when no error
        // parameter is given.
        EXPECT_EQ(NSJSONSerialization::dataWithDynamicObject(c.value, c.options).has_value(),
                  data.has_value());
        // An assertion rather than an expectation, because the branch below dereferences c.text,
        // which is empty for refused cases.
        ASSERT_EQ(data.has_value(), c.text.has_value()) << c.name;
        if (data) {
            EXPECT_EQ(data->toString(), *c.text) << c.name;
        } else {
            EXPECT_EQ(error.domain, NSCocoaErrorDomain) << c.name;
        }
    }
}
}  // namespace
