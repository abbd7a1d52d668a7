/*
 * Pins down how JSON is mapped onto records and back. The small record classes below each set up
 * one mapping rule: own key maps, required fields, and replies that join, replace or simply
 * inherit the envelope's map. The tests feed them parsed JSON through modelWithDictionary, check
 * the fields or the error code, and for writing compare toDictionary with the expected JSON. Every
 * test builds its own records, and the fixture only supplies the harness.
 */
#include <gtest/gtest.h>

#include "Core/Reflection.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Records/RXJSONModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

namespace {

class Member : public RXJSONModel {
    PF_CLASS(Member, RXJSONModel)
  public:
    RXText user_id;
    RXText name;
    // A plain integer has no unset state, so it is written back as 0 even when no reply set it,
    // unlike the two text fields.
    int64_t role = 0;
    PF_FIELDS(Member, (user_id)(name)(role))
};

// A record with every conversion the mapper offers.
class Mixed : public RXJSONModel {
    PF_CLASS(Mixed, RXJSONModel)
  public:
    RXText text;
    // The -1 defaults let a test tell an untouched number from one that was converted to zero.
    int64_t count = -1;
    double ratio = -1;
    bool flag = false;
    std::optional<int64_t> maybe;
    // Takes the JSON under its key as it is, whatever its shape.
    JsonValue extra;
    Ref<Member> owner;
    std::vector<Ref<Member>> members;
    PF_FIELDS(Mixed, (text)(count)(ratio)(flag)(maybe)(extra)(owner)(members))

  public:
    // A dotted value is a path, so text is read from the body key inside payload and is written
    // back there too. Fields not listed here use their own names as keys.
    JsonValue keyMapperDictionary() const override {
        return joinedKeyMap(RXJSONModel::keyMapperDictionary(),
                            {{"text", "payload.body"}, {"owner", "who"}});
    }
};

// A required field beside an optional one.
class Strict : public RXJSONModel {
    PF_CLASS(Strict, RXJSONModel)
  public:
    RXText id;
    RXText note;
    PF_FIELDS(Strict, (id)(note))

  public:
    // Makes id the one field whose absence fails the whole record.
    bool propertyIsOptional(const std::string& name) const override { return name != "id"; }
};

// Joined to the envelope's map: the whole payload lands in dataAr.
class ListReply : public RXJSONResponse {
    PF_CLASS(ListReply, RXJSONResponse)
  public:
    std::vector<Ref<Member>> dataAr;
    PF_FIELDS(ListReply, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override {
        return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), {{"dataAr", "d"}});
    }
};

// Replaces the envelope's map instead of joining it.
class ForgetfulReply : public RXJSONResponse {
    PF_CLASS(ForgetfulReply, RXJSONResponse)
  public:
    RXText file_key;
    PF_FIELDS(ForgetfulReply, (file_key))

  public:
    // Without the parent's entries, s and m lose their top-level keys and are looked up inside d
    // like any unmapped field of a reply.
    JsonValue keyMapperDictionary() const override { return {{"file_key", "fk"}}; }
};

// Inherits the envelope's map unchanged, so its own fields are read from inside d.
class FileReply : public RXJSONResponse {
    PF_CLASS(FileReply, RXJSONResponse)
  public:
    RXText file_key;
    RXText stamp;
    PF_FIELDS(FileReply, (file_key)(stamp))
};

class RXJSONModelTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

// One dictionary covers each field kind at once, including a key that no field claims, which must
// be skipped without an error.
TEST_F(RXJSONModelTest, KeyMapsPathsAndNestedRecordsRead) {
    auto dict = JsonValue::parse(R"({
        "payload": {"body": "hello"}, "count": 3, "ratio": 0.25, "flag": true,
        "maybe": 7, "extra": {"a": [1]}, "unclaimed": "ignored",
        "who": {"user_id": "u1", "name": "Ann", "role": 2},
        "members": [{"user_id": "u2"}, {"user_id": "u3", "role": "5"}]})");
    NSError error;
    auto m = RXJSONModel::modelWithDictionary<Mixed>(dict, &error);
    ASSERT_NE(m, nullptr) << error.localizedDescription;
    EXPECT_EQ(m->text, "hello");
    EXPECT_EQ(m->count, 3);
    EXPECT_DOUBLE_EQ(m->ratio, 0.25);
    EXPECT_TRUE(m->flag);
    EXPECT_EQ(m->maybe, 7);
    EXPECT_EQ(m->extra, JsonValue::parse(R"({"a": [1]})"));
    ASSERT_NE(m->owner, nullptr);
    EXPECT_EQ(m->owner->name, "Ann");
    EXPECT_EQ(m->owner->role, 2);
    ASSERT_EQ(m->members.size(), 2u);
    EXPECT_EQ(m->members[0]->user_id, "u2");
    // A key missing from a nested record leaves that field unset and does not fail the outer one.
    EXPECT_FALSE(m->members[0]->name.has_value());
    // Conversion applies inside list elements as well: the text "5" becomes the number 5.
    EXPECT_EQ(m->members[1]->role, 5);
}

TEST_F(RXJSONModelTest, LenientConversionsBetweenNumbersAndText) {
    struct Case {
        const char* json;
        const char* field;
        JsonValue expected;  // what the field writes back
    };
    // A whole number becomes text without a decimal point or exponent, and true becomes "1". For
    // the optional integer a fraction is cut off, not rounded: 2.9 gives 2 and the text "1.5"
    // gives 1.
    const Case cases[] = {
        {R"({"payload": {"body": 1765843200123}})", "payload", {{"body", "1765843200123"}}},
        {R"({"payload": {"body": 1250.5}})", "payload", {{"body", "1250.5"}}},
        {R"({"payload": {"body": 0.5}})", "payload", {{"body", "0.5"}}},
        {R"({"payload": {"body": true}})", "payload", {{"body", "1"}}},
        {R"({"count": "42"})", "count", 42},
        {R"({"count": "-7"})", "count", -7},
        {R"({"count": 9.0})", "count", 9},
        {R"({"ratio": "2.5"})", "ratio", 2.5},
        {R"({"flag": "1"})", "flag", true},
        {R"({"flag": 0})", "flag", false},
        {R"({"maybe": "12"})", "maybe", 12},
        {R"({"maybe": "1.5"})", "maybe", 1},
        {R"({"maybe": 2.9})", "maybe", 2},
    };
    for (const auto& c : cases) {
        NSError error;
        auto m = RXJSONModel::modelWithDictionary<Mixed>(JsonValue::parse(c.json), &error);
        ASSERT_NE(m, nullptr) << c.json << ": " << error.localizedDescription;
        // Comparing the written value checks both directions. For text the field key is payload,
        // so the expected value is the whole nested object with body inside.
        EXPECT_EQ(m->toDictionary()[c.field], c.expected) << c.json;
    }
}

TEST_F(RXJSONModelTest, ValuesThatCannotConvertFailWithTheFieldNamed) {
    // Text must be a number from end to end, so both trailing letters and a leading space are
    // refused. A bad role inside one list element fails the outer record too.
    const char* bad[] = {
        R"({"count": "12abc"})",  R"({"count": " 12"})",
        R"({"count": {"n": 1}})", R"({"ratio": "fast"})",
        R"({"flag": "maybe"})",   R"({"payload": {"body": [1]}})",
        R"({"who": "u1"})",       R"({"members": [{"role": "x"}]})",
        R"({"members": {}})",
    };
    for (const char* json : bad) {
        NSError error;
        EXPECT_EQ(RXJSONModel::modelWithDictionary<Mixed>(JsonValue::parse(json), &error), nullptr)
            << json;
        EXPECT_EQ(error.domain, RXJSONModelErrorDomain) << json;
        EXPECT_EQ(error.code, RXJSONModelErrorTypeMismatch) << json;
    }
}

// A null counts as missing for a required field and as unset for an optional one, while empty text
// counts as present.
TEST_F(RXJSONModelTest, RequiredFieldMissingOrNullFailsOptionalMayBeAbsent) {
    struct Case {
        const char* json;
        bool ok;
    };
    const Case cases[] = {
        {R"({"id": "a"})", true},    {R"({"id": "a", "note": null})", true},
        {R"({"note": "n"})", false}, {R"({"id": null})", false},
        {R"({"id": ""})", true},  // present though empty
    };
    for (const auto& c : cases) {
        NSError error;
        auto m = RXJSONModel::modelWithDictionary<Strict>(JsonValue::parse(c.json), &error);
        EXPECT_EQ(m != nullptr, c.ok) << c.json;
        if (!c.ok) {
            EXPECT_EQ(error.code, RXJSONModelErrorMissingKey) << c.json;
            // The message has to name the missing key, so that a failed reply can be traced to its
            // field.
            EXPECT_NE(error.localizedDescription.find("id"), std::string::npos);
        }
    }
    NSError error;
    // An array at the top level is rejected as invalid data, before any question of which keys are
    // missing.
    EXPECT_EQ(RXJSONModel::modelWithDictionary<Strict>(JsonValue::array(), &error), nullptr);
    EXPECT_EQ(error.code, RXJSONModelErrorInvalidData);
}

TEST_F(RXJSONModelTest, WritingLeavesOutFieldsWithoutValue) {
    auto m = alloc<Mixed>();
    m->count = 4;
    // Only user_id is set on the owner, so its name must be left out while its role is written as
    // 0.
    m->owner = alloc<Member>();
    m->owner->user_id = "u9";
    auto member = alloc<Member>();
    member->name = "";  // empty but set: written
    m->members.push_back(member);
    JsonValue expected = JsonValue::parse(R"({
        "count": 4, "ratio": -1.0, "flag": false,
        "who": {"user_id": "u9", "role": 0},
        "members": [{"name": "", "role": 0}]})");
    EXPECT_EQ(m->toDictionary(), expected);
    // Parsing the text again makes the comparison independent of spacing and key order.
    EXPECT_EQ(JsonValue::parse(m->toJSONString()), expected);

    // Round trip through the key map and the dotted path.
    m->text = "t";
    auto back = RXJSONModel::modelWithDictionary<Mixed>(m->toDictionary());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text, "t");
    // Comparing the written forms covers every field that has a value, including the nested owner
    // and the list.
    EXPECT_EQ(back->toDictionary(), m->toDictionary());
}

TEST_F(RXJSONModelTest, EnvelopeTakesPayloadFromDAndWholeDWhenMapped) {
    auto reply = JsonValue::parse(
        R"({"s": "1", "m": "ok", "t": 1765843200, "d": [{"user_id": "a"}, {"user_id": "b"}]})");
    // Here d is an array, which works because dataAr is mapped to d itself and not to a key inside
    // it.
    auto list = RXJSONModel::modelWithDictionary<ListReply>(reply);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->s, "1");
    EXPECT_EQ(list->m, "ok");
    // The time arrives as a number and is kept as text.
    EXPECT_EQ(list->t, "1765843200");
    EXPECT_FALSE(list->r.has_value());
    ASSERT_EQ(list->dataAr.size(), 2u);
    EXPECT_EQ(list->dataAr[1]->user_id, "b");

    auto file = RXJSONModel::modelWithDictionary<FileReply>(
        JsonValue::parse(R"({"s": "1", "m": "ok", "d": {"file_key": "k"}, "file_key": "top"})"));
    ASSERT_NE(file, nullptr);
    // Both places hold a file_key, and the one inside d must win over the top-level one.
    EXPECT_EQ(file->file_key, "k");
    EXPECT_FALSE(file->stamp.has_value());
    // Writing puts file_key back under d, and the unset t, r and stamp do not appear.
    EXPECT_EQ(file->toDictionary(),
              JsonValue::parse(R"({"s": "1", "m": "ok", "d": {"file_key": "k"}})"));

    NSError error;
    // This reply has no m, which the envelope requires, so a good payload does not save it.
    EXPECT_EQ(RXJSONModel::modelWithDictionary<FileReply>(
                  JsonValue::parse(R"({"s": "1", "d": {"file_key": "k"}})"), &error),
              nullptr);
    EXPECT_EQ(error.code, RXJSONModelErrorMissingKey);
}

TEST_F(RXJSONModelTest, ReplacedEnvelopeMapWarnsAndLooksUnderD) {
    // Must exist before the mapping runs, or the warning would be missed.
    kits::testing::LogCapture capture;
    NSError error;
    auto reply = JsonValue::parse(R"({"s": "1", "m": "ok", "d": {"s": "9", "m": "x"}, "fk": "f"})");
    auto m = RXJSONModel::modelWithDictionary<ForgetfulReply>(reply, &error);
    ASSERT_NE(m, nullptr) << error.localizedDescription;
    // The value "9" comes from inside d, not the "1" at the top. The fk key is still found at the
    // top level because the replaced map lists it.
    EXPECT_EQ(m->s, "9");
    EXPECT_EQ(m->file_key, "f");
    bool warned = false;
    for (const auto& text : capture.texts(kits::LogFlag::Warning)) {
        if (text.find("ForgetfulReply 请继承父类的映射表") != std::string::npos) warned = true;
    }
    EXPECT_TRUE(warned);
}

}  // namespace
