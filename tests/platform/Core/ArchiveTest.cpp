/*
 * Exercises turning reflected objects into JSON and back with archive and unarchive,
 * field-by-field copying, and the Base64 coding of byte fields. The classes below list their
 * fields with PF_FIELDS, and the fixture registers them by name, because decoding finds the class
 * to create from the "$class" key. One filled-in message serves as the sample for the round-trip
 * and copy tests, with expectSame comparing the results. Bad input must give null and not an
 * exception.
 */
#include <gtest/gtest.h>

#include "Core/Archive.h"
#include "Core/Reflection.h"
#include "Core/Registration.h"
#include "CoreTestSupport.h"

namespace {

class Attachment : public NSObject {
    PF_CLASS(Attachment, NSObject)
  public:
    std::string name;
    FieldBytes bytes;
    PF_FIELDS(Attachment, (name)(bytes))
};

// Its field is archived ahead of those of the subclass, which the key order in the round-trip test
// relies on.
class BaseMessage : public NSObject {
    PF_CLASS(BaseMessage, NSObject)
  public:
    std::string msg_id;
    PF_FIELDS(BaseMessage, (msg_id))
};

// Holds a field of each kind the tests cover, single records and arrays of them included. A new
// field belongs in PF_FIELDS, sample(), expectSame and the expected key list.
class Message : public BaseMessage {
    PF_CLASS(Message, BaseMessage)
  public:
    std::string text;
    int64_t seq = 0;
    int32_t small = 0;
    double ratio = 0;
    float scale = 0;
    bool read = false;
    std::optional<int64_t> unread;
    std::optional<double> price;
    JsonValue extra;
    std::set<std::string> tags;
    FieldBytes blob;
    FieldDate sentAt;
    Ref<Attachment> cover;
    std::vector<Ref<Attachment>> files;
    PF_FIELDS(
        Message,
        (text)(seq)(small)(ratio)(scale)(read)(unread)(price)(extra)(tags)(blob)(sentAt)(cover)(files))

  public:
    // Copying is opt-in: without this override copy() would answer null, as it does for a plain
    // NSObject.
    Ref<NSObject> copy() const override { return copyByFields(*this); }
};

// A record that can nest itself, for depth limits.
class Node : public NSObject {
    PF_CLASS(Node, NSObject)
  public:
    int64_t level = 0;
    Ref<Node> next;
    PF_FIELDS(Node, (level)(next))
};

// Reflected, registered, but abstract: no factory.
class AbstractRecord : public NSObject {
    // The pure virtual function means no instance can be made, so decoding this class name must
    // fail although the name is known.
    PF_CLASS(AbstractRecord, NSObject)
  public:
    virtual void f() = 0;
};

void registerArchiveClasses() {
    PF_REGISTER_CLASS(Attachment);
    PF_REGISTER_CLASS(BaseMessage);
    PF_REGISTER_CLASS(Message);
    PF_REGISTER_CLASS(Node);
    PF_REGISTER_CLASS(AbstractRecord);
}

Ref<Attachment> attachment(std::string name, FieldBytes bytes) {
    auto a = alloc<Attachment>();
    a->name = std::move(name);
    a->bytes = std::move(bytes);
    return a;
}

Ref<Message> sample() {
    auto m = alloc<Message>();
    m->msg_id = "m-1";
    m->text = "你好 \"quoted\"";
    m->seq = 9007199254740993;  // not representable as a double
    m->small = -7;
    // 0.1 has no exact binary form, so the JSON text must carry enough digits to give back the
    // identical double.
    m->ratio = 0.1;
    m->scale = 1.5f;
    m->read = true;
    m->unread = std::nullopt;
    m->price = 12.25;
    m->extra = JsonValue::parse(R"({"z":1,"a":[true,null]})");
    // Given out of order on purpose: the set sorts them, so the archive holds "a" before "b".
    m->tags = {"b", "a"};
    m->blob = {0, 1, 2, 250, 255};
    m->sentAt = FieldDate{1768442400.5};
    m->cover = attachment("cover.png", {9, 8, 7});
    m->files = {attachment("x", {}), attachment("y", {1})};
    return m;
}

// Numbers are compared exactly, without tolerance. The assertions on the cover and the number of
// files come before the lines that dereference or index them, and they leave only this function,
// not the calling test. The entries of files must not be null.
void expectSame(const Message& a, const Message& b) {
    EXPECT_EQ(a.msg_id, b.msg_id);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.seq, b.seq);
    EXPECT_EQ(a.small, b.small);
    EXPECT_EQ(a.ratio, b.ratio);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.read, b.read);
    EXPECT_EQ(a.unread, b.unread);
    EXPECT_EQ(a.price, b.price);
    EXPECT_EQ(a.extra, b.extra);
    EXPECT_EQ(a.tags, b.tags);
    EXPECT_EQ(a.blob, b.blob);
    EXPECT_EQ(a.sentAt, b.sentAt);
    ASSERT_EQ(a.cover != nullptr, b.cover != nullptr);
    if (a.cover) {
        EXPECT_EQ(a.cover->name, b.cover->name);
        EXPECT_EQ(a.cover->bytes, b.cover->bytes);
    }
    ASSERT_EQ(a.files.size(), b.files.size());
    for (size_t i = 0; i < a.files.size(); ++i) {
        EXPECT_EQ(a.files[i]->name, b.files[i]->name);
        EXPECT_EQ(a.files[i]->bytes, b.files[i]->bytes);
    }
}

class Archiving : public ::testing::Test {
  protected:
    // Runs before each test of the fixture, so classes are registered again after a test that has
    // reset the registry.
    void SetUp() override {
        platform::addClassRegistrar(&registerArchiveClasses);
        platform::registerAllClasses();
    }
};

TEST_F(Archiving, RoundTripKeepsEveryKindAndNestedRecords) {
    auto original = sample();
    const JsonValue json = archive(*original);

    // The shape others (the cache) store on disk.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // Order counts: the class name first, then the inherited field, then the message's own in
    // declared order. The unset optional is still present as a key, with null as its value.
    EXPECT_EQ(keys, (std::vector<std::string>{"$class", "msg_id", "text", "seq", "small", "ratio",
                                              "scale", "read", "unread", "price", "extra", "tags",
                                              "blob", "sentAt", "cover", "files"}));
    EXPECT_EQ(json["$class"], "Message");
    // The bytes 0, 1, 2 give "AAEC"; 250 and 255 give "+v8" and one padding sign.
    EXPECT_EQ(json["blob"], "AAEC+v8=");
    EXPECT_TRUE(json["unread"].is_null());
    EXPECT_EQ(json["tags"], JsonValue::parse(R"(["a","b"])"));
    EXPECT_EQ(json["cover"]["$class"], "Attachment");
    EXPECT_EQ(json["files"][1]["bytes"], "AQ==");

    // Through text, as a file would carry it.
    const JsonValue reread = JsonValue::parse(json.dump());
    Ref<NSObject> back = unarchive(reread);
    ASSERT_NE(back, nullptr);
    // Asks for exactly this class, so getting back a mere BaseMessage would fail.
    ASSERT_TRUE(back->isMemberOfClass(Message::classInfo()));
    expectSame(*original, *cast<Message>(back));
    // Archiving the result once more also covers whatever expectSame might not compare.
    EXPECT_EQ(archive(*back), json);
}

TEST_F(Archiving, NestedRecordsDecodeFirstThingInAFreshRegistry) {
    auto original = sample();
    // Without nested records in the sample this test would prove nothing, so their presence is
    // checked first.
    ASSERT_TRUE(original->cover);
    ASSERT_FALSE(original->files.empty());
    const JsonValue json = archive(*original);

    // A process that has looked up no class yet: the first decode must
    // still know every class by name, nested ones included.
    platform::testing::resetClassRegistryForTest();
    auto back = cast<Message>(unarchive(json));
    ASSERT_TRUE(back);
    expectSame(*original, *back);
}

TEST_F(Archiving, NilRecordsAndEmptyValuesRoundTrip) {
    // Everything is left at its default, so the null cover and the empty strings, bytes, set and
    // array have to survive the trip.
    auto m = alloc<Message>();
    Ref<NSObject> back = unarchive(archive(*m));
    ASSERT_NE(back, nullptr);
    expectSame(*m, *cast<Message>(back));
    EXPECT_EQ(cast<Message>(back)->cover, nullptr);
}

TEST_F(Archiving, CorruptInputGivesNullNeverAThrow) {
    // Builds the chain from the inside out: the deepest node comes first and each pass wraps it in
    // a parent one level lower. A depth of 2 gives levels 0, 1 and 2, so there is always one
    // record more than the depth.
    auto nested = [](int depth) {
        JsonValue j = {{"$class", "Node"}, {"level", depth}};
        for (int i = depth - 1; i >= 0; --i) {
            j = JsonValue{{"$class", "Node"}, {"level", i}, {"next", std::move(j)}};
        }
        return j;
    };
    struct Case {
        const char* what;
        JsonValue json;
        bool ok;
    };
    // A message with a single field set, so that a refusal can only come from that field.
    auto message = [](const char* key, JsonValue v) {
        JsonValue j = {{"$class", "Message"}};
        j[key] = std::move(v);
        return j;
    };
    // The last argument turns exceptions off, so the cut-off text yields a value to hand to
    // unarchive instead of throwing here.
    const JsonValue notJson = JsonValue::parse("{\"$class\": \"Message\",", nullptr, false);
    // A null field keeps its default, but a null inside an array of records is refused. Numbers
    // must fit their field: 18446744073709551615 is beyond int64_t, and 1 shifted left by 40 is
    // beyond int32_t. One bad field in a nested record makes the whole result null.
    const std::vector<Case> cases = {
        {"valid minimal", {{"$class", "Message"}}, true},
        {"unknown keys ignored", message("nonsense", 1), true},
        {"unparsable text", notJson, false},
        {"array", JsonValue::array({1, 2}), false},
        {"string", "Message", false},
        {"null", nullptr, false},
        {"no class", {{"text", "x"}}, false},
        {"class not a string", {{"$class", 5}}, false},
        {"unknown class", {{"$class", "Nope"}}, false},
        {"no factory", {{"$class", "AbstractRecord"}}, false},
        {"string field holds number", message("text", 5), false},
        {"null string field keeps its default", message("text", nullptr), true},
        {"null int field keeps its default", message("seq", nullptr), true},
        {"int field holds text", message("seq", "12"), false},
        {"int field holds fraction", message("seq", 2.5), false},
        {"int field too big", message("seq", 18446744073709551615ull), false},
        {"int32 field out of range", message("small", int64_t(1) << 40), false},
        {"bool field holds number", message("read", 1), false},
        {"number field holds text", message("unread", "x"), false},
        {"set holds a number", message("tags", JsonValue::array({"a", 1})), false},
        {"set not an array", message("tags", "a"), false},
        {"data not base64", message("blob", "!!!"), false},
        {"data bad length", message("blob", "AAE"), false},
        {"date holds text", message("sentAt", "yesterday"), false},
        {"record of another class", message("cover", {{"$class", "Node"}}), false},
        {"record not an object", message("cover", 5), false},
        {"record without class", message("cover", JsonValue::object()), false},
        {"record array holds null", message("files", JsonValue::array({nullptr})), false},
        {"record array not an array", message("files", {{"$class", "Attachment"}}), false},
        {"nested corrupt field",
         message("files", JsonValue::array({{{"$class", "Attachment"}, {"bytes", 3}}})), false},
        {"nesting within limits", nested(20), true},
        {"nesting far too deep", nested(300), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that each case starts from null and cannot pass on the
        // object of the one before.
        Ref<NSObject> obj;
        EXPECT_NO_THROW(obj = unarchive(c.json));
        EXPECT_EQ(obj != nullptr, c.ok);
    }
}

TEST_F(Archiving, CopyByFieldsIsAShallowCopyOfTheSameClass) {
    auto original = sample();
    Ref<NSObject> copied = original->copy();
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->isMemberOfClass(Message::classInfo()));
    auto m = cast<Message>(copied);
    EXPECT_NE(m, original);
    expectSame(*original, *m);
    // Compares the pointers, not the contents: a shallow copy refers to the same attachment.
    EXPECT_EQ(m->cover, original->cover) << "records are shared";

    m->text = "changed";
    m->tags.insert("c");
    // Strings and sets are copied by value, so changing the copy must leave the original as a
    // fresh sample would be.
    EXPECT_EQ(original->text, sample()->text);
    EXPECT_EQ(original->tags.size(), 2u);

    EXPECT_EQ(alloc<NSObject>()->copy(), nullptr) << "not copyable by default";
}

TEST(Base64, EncodesAndStrictlyDecodes) {
    struct Case {
        FieldBytes bytes;
        const char* text;
    };
    // Inputs of one, two and three bytes cover the three padding lengths. The last case, 0xfb
    // 0xff, splits into the six-bit values 62, 63 and 60 and so reaches both "+" and "/".
    const Case cases[] = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
        {{0xfb, 0xff}, "+/8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::detail::base64Encode(c.bytes), c.text);
        // Decoding gives an optional: the empty text must yield a present but empty value, which
        // differs from the missing value of a failure.
        EXPECT_EQ(platform::detail::base64Decode(c.text), c.bytes);
    }
    // Strict means no leniency about length, line ends or padding: "Zg=" is a character short,
    // "Z===" carries only six bits, and "Zg==Zg==" goes on after its padding.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v\n", "Zm=v", "====", "Zg==Zg=="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(platform::detail::base64Decode(bad).has_value());
    }
}

}  // namespace
