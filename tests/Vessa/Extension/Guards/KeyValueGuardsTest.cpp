// Key-value access by name: what the platform does with unknown keys and
// with nothing written into a number, before and after the guards answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Core/KeyValueCoding.h"
#include "Core/NSAssertionHandler.h"
#include "Core/Reflection.h"
#include "Vessa/Extension/Guards/GuardInstall.h"
#include "Vessa/Extension/Guards/GuardTestSupport.h"
#include "Vessa/Extension/Guards/KeyValueGuards.h"

using guardtest::GuardTest;
using guardtest::Texts;

namespace {

// Has one field of each kind the guards must tell apart: a plain number, a flag, a text and a
// number that may be absent. A new record prints as 7/1/n/3.
class KVCRecord : public NSObject {
    PF_CLASS(KVCRecord, NSObject)
  public:
    int64_t count = 7;
    bool flag = true;
    std::string name = "n";
    std::optional<int64_t> number = 3;
    // The fields listed here can be reached by name; "missing" is not among them and so serves as
    // the unknown key.
    PF_FIELDS(KVCRecord, (count)(flag)(name)(number))
};

// The record as a line, so a case can say what it must look like after.
std::string fieldsOf(const KVCRecord& r) {
    // Joins count, flag, name and number with slashes. An empty text leaves two slashes in a row,
    // as in 7/1//3, and an absent number prints as nil.
    return std::to_string(r.count) + "/" + (r.flag ? "1" : "0") + "/" + r.name + "/" +
           (r.number ? std::to_string(*r.number) : "nil");
}

struct Case {
    const char* name;
    bool write;  // else a read
    const char* key;
    // std::monostate stands for nothing. The reads leave this member at its default and do not use
    // it.
    FieldValue value;
    bool stored;  // what a write answers
    const char* after;
    // In a read row it also decides the expected answer: an entry here means that the read must
    // give nothing.
    const char* logged;  // the guard's entry, or nullptr
};

// Writing nothing is refused for the plain number and the flag, but it empties the text and clears
// the number object. A value of the wrong type is refused without an entry. The texts are compared
// whole, so their spelling must match exactly.
const Case kCases[] = {
    {"nothing into a number", true, "count", std::monostate(), false, "7/1/n/3",
     "Attempt to set nil value for key:count"},
    {"nothing into a flag", true, "flag", std::monostate(), false, "7/1/n/3",
     "Attempt to set nil value for key:flag"},
    {"read of an unknown key",
     false,
     "missing",
     {},
     false,
     "7/1/n/3",
     "Attempt to acess invalid key:missing"},
    {"write of an unknown key", true, "missing", std::string("x"), false, "7/1/n/3",
     "Attempt to set value for invalid key:missing"},
    // What the guards leave alone.
    {"nothing into text", true, "name", std::monostate(), true, "7/1//3", nullptr},
    {"nothing into a number object", true, "number", std::monostate(), true, "7/1/n/nil", nullptr},
    {"a number", true, "count", int64_t(9), true, "9/1/n/3", nullptr},
    {"a value of the wrong type", true, "count", std::string("nine"), false, "7/1/n/3", nullptr},
    {"read of a field", false, "name", {}, false, "7/1/n/3", nullptr},
};

using KeyValueGuardsTest = GuardTest;

TEST_F(KeyValueGuardsTest, GuardsAnswerUnknownKeysAndNothingIntoNumbersAndLogTheKey) {
    vsa::installGuardHandlers();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new record for each row, so the expected line can start from 7/1/n/3 every time.
        auto record = alloc<KVCRecord>();
        if (c.write) {
            EXPECT_EQ(setValueForKey(*record, c.value, c.key), c.stored);
        } else {
            const FieldValue read = valueForKey(*record, c.key);
            EXPECT_EQ(std::holds_alternative<std::monostate>(read), c.logged != nullptr);
        }
        EXPECT_EQ(fieldsOf(*record), c.after);
        EXPECT_EQ(takeErrors(), c.logged ? Texts{c.logged} : Texts{});
    }
    // With the handlers in place, none of the rows may reach the platform's own assertion.
    EXPECT_TRUE(NSAssertionHandler::current().recordedFailures().empty());
    // The table checks just that a known field gives something back; this line checks the value
    // itself.
    EXPECT_EQ(std::get<std::string>(valueForKey(*alloc<KVCRecord>(), "name")), "n");
}

// Leaves the handlers out on purpose: the answers and the record stay the same, but the report
// goes to the assertion handler and not to the error log.
TEST_F(KeyValueGuardsTest, WithoutTheGuardsThePlatformReportsTheKeyAndChangesNothing) {
    auto record = alloc<KVCRecord>();
    EXPECT_FALSE(setValueForKey(*record, std::monostate(), "count"));
    EXPECT_FALSE(setValueForKey(*record, std::string("x"), "missing"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(valueForKey(*record, "missing")));
    EXPECT_EQ(fieldsOf(*record), "7/1/n/3");
    const auto failures = NSAssertionHandler::current().recordedFailures();
    // Two writes and one read were refused, which makes three failures in the order of the calls.
    // The first names both the record, as <KVCRecord>, and the key.
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_NE(failures[0].description.find("<KVCRecord>"), std::string::npos);
    EXPECT_NE(failures[0].description.find("the key count"), std::string::npos);
    EXPECT_NE(failures[1].description.find("the key missing"), std::string::npos);
    EXPECT_NE(failures[2].description.find("the key missing"), std::string::npos);
    NSAssertionHandler::current().clearRecorded();
    EXPECT_EQ(takeErrors(), Texts{});
}

}  // namespace
