/*
 * Checks reading and writing of JSON through the typed calls and through std::any. Reading accepts
 * text, bytes or a finished dictionary, and bare values such as 42 count as valid text; writing
 * accepts only arrays and objects. Failures come back as nullopt, and the log tells them apart:
 * malformed text and absent input are silent, content of an unsupported type gives a warning, and
 * an object that cannot be written gives an error. Tests that make several calls clear the log in
 * between, so that each check sees only its own messages.
 */
#include "Vessa/JSON/JSON.h"

#include <gtest/gtest.h>

#include <any>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"

namespace {

using kits::LogFlag;

class JSONTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    // Declared after the harness, so it is created after it and destroyed before it.
    kits::testing::LogCapture logs;
};

TEST_F(JSONTest, ParsesTextAndBytesWithFragments) {
    struct Case {
        const char* text;
        std::optional<JsonValue> expected;
    };
    // The text "null" yields a present JsonValue holding null, which differs from the nullopt of a
    // failed parse. Anything left over after the first value makes the whole text invalid.
    const std::vector<Case> cases = {
        {R"({"s":"1","d":{"a":[1,2]}})", JsonValue::parse(R"({"s":"1","d":{"a":[1,2]}})")},
        {"[1,\"x\",null]", JsonValue::parse("[1,\"x\",null]")},
        {"42", JsonValue(42)},
        {"-1.5", JsonValue(-1.5)},
        {"\"hi\"", JsonValue("hi")},
        {"null", JsonValue(nullptr)},
        {"true", JsonValue(true)},
        {"", std::nullopt},
        {"not json", std::nullopt},
        {"{\"a\":", std::nullopt},
        {"{\"a\":1} trailing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text goes in as a C string, a std::string, bytes and a std::any, and all four
        // must agree.
        EXPECT_EQ(JSON::parse(c.text), c.expected);
        EXPECT_EQ(JSON::parse(std::string(c.text)), c.expected);
        EXPECT_EQ(JSON::parse(NSData::fromString(c.text)), c.expected);
        EXPECT_EQ(JSON::parse(std::any(std::string(c.text))), c.expected);
    }
    // An ordinary parse failure is silent.
    EXPECT_TRUE(logs.messages().empty());
}

TEST_F(JSONTest, ParseKeepsKeyOrder) {
    auto v = JSON::parse(R"({"z":1,"a":2,"m":3})");
    ASSERT_TRUE(v);
    // Compared as dumped text, because the key order shows there.
    EXPECT_EQ(v->dump(), R"({"z":1,"a":2,"m":3})");
}

TEST_F(JSONTest, ADictionaryComesBackUnchangedOtherContentIsRefusedWithAWarning) {
    JsonValue dict = {{"k", "v"}};
    EXPECT_EQ(JSON::parse(dict), dict);
    EXPECT_EQ(JSON::parse(std::any(dict)), dict);
    EXPECT_TRUE(logs.texts(LogFlag::Warning).empty());

    struct Case {
        const char* name;
        std::any content;
    };
    // An array is refused when it arrives as a finished value, although the text of an array
    // parses. Only a dictionary passes straight through.
    const std::vector<Case> cases = {
        {"array", std::any(JsonValue::array({1, 2}))},
        {"number value", std::any(JsonValue(3))},
        {"an int", std::any(7)},
        {"a date", std::any(NSDate::date())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        EXPECT_EQ(JSON::parse(c.content), std::nullopt);
        auto warnings = logs.texts(LogFlag::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(warnings[0].rfind("unsupport content ", 0), 0u) << warnings[0];
    }
    logs.clear();
    // An empty std::any and a null pointer mean there was no content, so they produce no warning,
    // unlike content of the wrong type.
    EXPECT_EQ(JSON::parse(std::any()), std::nullopt);  // nothing in, nothing out
    EXPECT_EQ(JSON::parse(static_cast<const char*>(nullptr)), std::nullopt);
    EXPECT_TRUE(logs.messages().empty());
}

TEST_F(JSONTest, StringifyWritesContainersAndRefusesTheRest) {
    struct Case {
        const char* name;
        JsonValue object;
        std::optional<std::string> text;
        bool errorLogged;
    };
    // Bare strings and numbers are refused although the parser reads them. NaN has no JSON form,
    // so a single one inside makes the whole object unwritable.
    const std::vector<Case> cases = {
        {"object keeps order", JsonValue::parse(R"({"b":1,"a":[true,null]})"),
         R"({"b":1,"a":[true,null]})", false},
        {"array", JsonValue::array({"x", 1.5}), R"(["x",1.5])", false},
        {"unicode", JsonValue{{"名", "值"}}, R"({"名":"值"})", false},
        {"bare string", JsonValue("abc"), std::nullopt, true},
        {"bare number", JsonValue(1), std::nullopt, true},
        {"NaN inside", JsonValue{{"n", std::numeric_limits<double>::quiet_NaN()}}, std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        EXPECT_EQ(JSON::stringify(c.object), c.text);
        // Without the pretty flag the bytes must match the text of stringify, and both must fail
        // on the same objects.
        auto data = JSON::dataifyPretty(c.object, false);
        EXPECT_EQ(data.has_value(), c.text.has_value());
        // EXPECT lets the test run on after a mismatch, so both optionals are checked again before
        // they are dereferenced.
        if (data && c.text) {
            EXPECT_EQ(data->toString(), *c.text);
        }
        // Works in both directions: a refusal must log an error and a success must not.
        EXPECT_EQ(!logs.texts(LogFlag::Error).empty(), c.errorLogged);
    }
}

TEST_F(JSONTest, PrettyFlagIndentsAndOptionsPassThrough) {
    JsonValue v = {{"a", 1}, {"b", JsonValue::array({1})}};
    auto compact = JSON::stringifyPretty(v, false);
    auto pretty = JSON::stringifyPretty(v, true);
    ASSERT_TRUE(compact && pretty);
    EXPECT_EQ(*compact, R"({"a":1,"b":[1]})");
    EXPECT_NE(pretty->find('\n'), std::string::npos);
    EXPECT_NE(pretty->find("  \"a\""), std::string::npos);
    // Indentation changes only the layout, so parsing the pretty text gives the same value back.
    EXPECT_EQ(JSON::parse(*pretty), v);
    // The pretty option and the true flag must give identical text, and options of 0 the compact
    // form.
    EXPECT_EQ(JSON::stringifyOptions(v, NSJSONWritingPrettyPrinted), pretty);
    auto bytes = JSON::dataifyOptions(v, 0);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->toString(), *compact);
}

TEST_F(JSONTest, DynamicObjectsOfNoJsonTypeAreRefusedWithAnErrorLog) {
    EXPECT_EQ(JSON::stringify(std::any(NSDate::date())), std::nullopt);
    EXPECT_FALSE(logs.texts(LogFlag::Error).empty());
    logs.clear();
    // An empty std::any is nothing to write: nullopt again, but without the error that the date
    // caused.
    EXPECT_EQ(JSON::stringify(std::any()), std::nullopt);
    EXPECT_TRUE(logs.messages().empty());
    EXPECT_EQ(JSON::stringify(std::any(JsonValue{{"a", 1}})),
              std::optional<std::string>("{\"a\":1}"));
    // A string inside a std::any is refused for writing like a bare string, although JSON::parse
    // takes the same kind of argument as text to read.
    EXPECT_EQ(JSON::dataifyDynamic(std::any(std::string("x")), 0), std::nullopt);
}

}  // namespace
