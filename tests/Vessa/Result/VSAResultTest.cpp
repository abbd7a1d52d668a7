/*
 * Checks the result object that carries either a value or an error, and the casts that read its
 * loosely typed value. Values travel as std::any, so objects, strings, JSON, byte data and lists
 * share one slot, and vsa_cast and vsa_has narrow them again. Breaking the one-of-two rule is
 * recorded as an assertion failure, which the fixture collects and clears. The description comes
 * from the error if there is one, otherwise from the value.
 */
#include "Vessa/Result/VSAResult.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <any>
#include <string>
#include <vector>

#include "Core/NSAssertionHandler.h"
#include "Foundation/NSData.h"
#include "Testing/Harness.h"
#include "Vessa/Result/VSACast.h"

namespace {

// Results are objects made by alloc only.
static_assert(!std::is_default_constructible_v<VSAResult>);
// The counterpart of the check above: closing the constructor to callers must not stop alloc from
// creating the object.
static_assert(platform::detail::allocatable<VSAResult>);

// Its fixed description lets a test see that a result passes on the description of its value.
class Record : public NSObject {
    PF_CLASS(Record, NSObject)
  public:
    std::string description() const override { return "Record#1"; }
};

// Adds nothing but a class of its own, for casts to a base class and back down.
class DerivedRecord : public Record {
    PF_CLASS(DerivedRecord, Record)
};

// Shares only NSObject with Record, so a cast between the two has to fail.
class Other : public NSObject {
    PF_CLASS(Other, NSObject)
};

class MyResult : public VSAResult {
    PF_CLASS(MyResult, VSAResult)
};

class VSAResultTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;

    // Returns the failures recorded since the last call and clears them, so each check sees only
    // its own.
    std::vector<std::string> takeFailures() {
        std::vector<std::string> out;
        for (auto& f : NSAssertionHandler::current().recordedFailures())
            out.push_back(f.description);
        NSAssertionHandler::current().clearRecorded();
        return out;
    }
};

TEST_F(VSAResultTest, ValueAndErrorConstructorsHoldExactlyOne) {
    // The same object has to come back, not an equal one: the comparison below is by reference.
    auto record = alloc<Record>();
    auto r = VSAResult::resultWithValue(record);
    EXPECT_EQ(vsa_cast<Record>(r->value()), record);
    EXPECT_FALSE(r->error());
    EXPECT_EQ(r->description(), "Record#1");

    auto e = VSAResult::resultWithError(NSError::make("RXLoginRequest", 2, "请求失败"));
    EXPECT_FALSE(e->value().has_value());
    ASSERT_TRUE(e->error());
    EXPECT_EQ(e->error()->code, 2);
    EXPECT_EQ(e->description(), "Error Domain=RXLoginRequest Code=2 \"请求失败\"");
    EXPECT_TRUE(takeFailures().empty());

    // The class-level constructors make instances of the class asked.
    auto mine = VSAResult::resultWithValue<MyResult>(std::any(std::string("x")));
    EXPECT_TRUE(mine->isMemberOfClass(MyResult::classInfo()));
}

TEST_F(VSAResultTest, DesignatedInitialiserReportsBothMissingAndBothPresent) {
    // The first text says that at least one of the two must be non-empty, the second that at least
    // one must be empty. Exactly one given passes both checks.
    struct Case {
        const char* name;
        std::any value;
        std::optional<NSError> error;
        std::vector<std::string> failures;
    };
    const std::vector<Case> cases = {
        {"neither", {}, std::nullopt, {"value and error 至少有一个非空"}},
        {"both",
         std::any(std::string("reply text")),
         NSError::make("D", 1),
         {"value and error 至少有一个为空"}},
        {"value only", std::any(std::string("v")), std::nullopt, {}},
        {"error only", {}, NSError::make("D", 1), {}},
    };
    // The recorder is emptied in each round, so a failure from "neither" cannot show up under
    // "both".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = alloc<VSAResult>();
        r->initWithValue(c.value, c.error);
        EXPECT_EQ(takeFailures(), c.failures);
        // What was given is kept even when the check failed.
        EXPECT_EQ(r->value().has_value(), c.value.has_value());
        EXPECT_EQ(r->error().has_value(), c.error.has_value());
    }
    // The setters do not check again: the request framework adds the reply
    // text beside a mapping error.
    auto r = VSAResult::resultWithError(NSError::make("D", 1));
    // Value and error are now both set, which initWithValue would have reported. The description
    // still shows the error, so the added text does not hide it.
    r->setValue(std::string("raw reply"));
    EXPECT_TRUE(takeFailures().empty());
    EXPECT_EQ(r->description(), "Error Domain=D Code=1 \"\"");
}

TEST_F(VSAResultTest, ResponseFieldsAreKept) {
    // The value and the response dictionary are separate: the same JSON as value leaves
    // responseDict null until it is set.
    auto r = VSAResult::resultWithValue(std::any(JsonValue{{"s", "1"}}));
    EXPECT_TRUE(r->responseDict().is_null());
    EXPECT_FALSE(r->responseUrl());
    r->setResponseDict({{"s", "1"}});
    r->setResponseUrl(VSAURLResponse{"http://127.0.0.1/api", 200, {{"Content-Type", "x"}}});
    EXPECT_EQ(r->responseDict()["s"], "1");
    EXPECT_EQ(r->responseUrl()->statusCode, 200);
    EXPECT_EQ(r->description(), R"({"s":"1"})");
}

TEST_F(VSAResultTest, CastAndHasNarrowByClassAndType) {
    auto derived = alloc<DerivedRecord>();
    const std::any asObject = VSAResult::objectValue(derived);
    // std::any remembers the exact static type, here the reference to DerivedRecord, so a plain
    // any_cast to a base reference would miss it. The cast has to cope with this form as well.
    const std::any asTypedRef = std::any(derived);
    const std::any text = std::string("t");
    const std::any json = JsonValue{{"a", 1}};
    const std::any nothing;
    // This any does hold something, a null reference, and so differs from `nothing`, which is
    // empty. Both must cast to null.
    const std::any nullObject = Ref<NSObject>();

    // Objects: an instance of the class or of a subclass.
    EXPECT_EQ(vsa_cast<Record>(asObject), derived);
    EXPECT_EQ(vsa_cast<DerivedRecord>(asObject), derived);
    EXPECT_EQ(vsa_cast<Other>(asObject), nullptr);
    EXPECT_EQ(vsa_cast<DerivedRecord>(asTypedRef), derived);
    EXPECT_EQ(vsa_cast<Record>(nothing), nullptr);
    EXPECT_EQ(vsa_cast<Record>(nullObject), nullptr);
    EXPECT_EQ(vsa_cast<Record>(text), nullptr);
    // The casts also accept an object reference directly, without the std::any around it.
    Ref<NSObject> base = derived;
    EXPECT_EQ(vsa_cast<Record>(base), derived);
    EXPECT_EQ(vsa_cast<Other>(base), nullptr);
    EXPECT_FALSE(vsa_has<Record>(Ref<NSObject>()));

    // Values: exactly that type.
    ASSERT_NE(vsa_cast<std::string>(text), nullptr);
    EXPECT_EQ(*vsa_cast<std::string>(text), "t");
    // A type mismatch gives a null pointer; the text is not converted to bytes.
    EXPECT_EQ(vsa_cast<NSData>(text), nullptr);
    EXPECT_TRUE(vsa_has<JsonValue>(json));
    EXPECT_FALSE(vsa_has<std::string>(json));
    EXPECT_FALSE(vsa_has<std::string>(nothing));
}

TEST_F(VSAResultTest, DescribesListsAndBytes) {
    // A JSON null inside the list prints as "null", whereas an empty std::any prints as "(null)".
    std::vector<std::any> list = {std::any(std::string("a")), std::any(NSError::make("D", 3)),
                                  std::any(JsonValue(nullptr))};
    auto r = VSAResult::resultWithValue(std::any(list));
    EXPECT_EQ(r->description(), "(a, Error Domain=D Code=3 \"\", null)");
    // Byte data is described by its length only, so its content does not end up in the text.
    EXPECT_EQ(VSADescribeValue(std::any(NSData::fromString("abc"))), "{length = 3}");
    EXPECT_EQ(VSADescribeValue(std::any()), "(null)");
}

}  // namespace
