/*
 * Checks how reply bytes become a record, a text, raw data or a dictionary. Each mapper returns a
 * VSAResult holding either a value or an error, and the tests check an error's domain, code,
 * message and the raw body it carries. Mapping an envelope reply can also replace the login token,
 * which changes the shared session and the cache, so those tests set both before mapping. Captured
 * logs show that errors are reported and that a new token stays out of them.
 */
#include <gtest/gtest.h>

#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Mapping/RXResponseMapper.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Result/VSACast.h"

namespace {

// file_key is declared here but arrives inside the envelope's d, while s, m, r and t come from the
// base class.
class FilePutReply : public RXJSONResponse {
    PF_CLASS(FilePutReply, RXJSONResponse)
  public:
    RXText file_key;
    PF_FIELDS(FilePutReply, (file_key))
};

// A partner reply: no envelope.
class PartnerReply : public RXJSONModel {
    PF_CLASS(PartnerReply, RXJSONModel)
  public:
    RXText code;
    RXText msg;
    JsonValue data;
    PF_FIELDS(PartnerReply, (code)(msg)(data))
};

// Gives the mapper a class that exists but is not an RXJSONModel, to provoke error code 2.
class NotARecord : public NSObject {
    PF_CLASS(NotARecord, NSObject)
};

// Stands for the request being answered; the text and dictionary mappers put its name in their
// error messages.
class FileRequest : public NSObject {
    PF_CLASS(FileRequest, NSObject)
};

NSData bytes(const std::string& s) {
    return NSData::fromString(s);
}

// cls may be null, and the mapper then has to report an error that names the class as nil.
Ref<VSAResult> mapInto(const ClassInfo* cls, const std::string& body) {
    return RXJSONResponseMapper::mapWithResponseClass(cls)->map(bytes(body),
                                                                &FileRequest::classInfo());
}

class RXResponseMapperTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // harness.
    platform::testing::Harness harness;
};

TEST_F(RXResponseMapperTest, EnvelopeReplyBecomesItsRecord) {
    auto result =
        mapInto(&FilePutReply::classInfo(), R"({"s": "1", "m": "ok", "d": {"file_key": "k"}})");
    ASSERT_FALSE(result->error()) << result->error()->localizedDescription;
    // any_cast needs the exact stored type, so the value is taken out as Ref<NSObject> first and
    // narrowed to the record afterwards.
    auto reply =
        std::dynamic_pointer_cast<FilePutReply>(std::any_cast<Ref<NSObject>>(result->value()));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->s, "1");
    EXPECT_EQ(reply->m, "ok");
    EXPECT_EQ(reply->file_key, "k");
    // Missing r and t simply stay unset, unlike a missing m, which fails the mapping.
    EXPECT_FALSE(reply->r.has_value());
    EXPECT_FALSE(reply->t.has_value());

    auto partner =
        mapInto(&PartnerReply::classInfo(), R"({"code": 1, "msg": "x", "data": {"d": 2}})");
    ASSERT_FALSE(partner->error());
    auto p =
        std::dynamic_pointer_cast<PartnerReply>(std::any_cast<Ref<NSObject>>(partner->value()));
    ASSERT_NE(p, nullptr);
    // The number 1 is read into a text field, and data keeps its inner d because this reply has no
    // envelope to unwrap.
    EXPECT_EQ(p->code, "1");
    EXPECT_EQ(p->data, JsonValue::parse(R"({"d": 2})"));
}

TEST_F(RXResponseMapperTest, ErrorTable) {
    struct Case {
        const ClassInfo* cls;
        std::string body;
        int64_t code;
        std::string description;
        bool hasRaw;
    };
    // Code 3 is a proper object that lacks a required key, here m. Code 1 is a body that is not a
    // JSON object, which includes a valid array, a valid string and no bytes at all. Code 2 is an
    // unsuitable class; it carries no raw body.
    const Case cases[] = {
        {&FilePutReply::classInfo(), R"({"s": "1", "d": {"file_key": "k"}})", 3,
         "创建 FilePutReply 失败", true},
        {&FilePutReply::classInfo(), "[]", 1, "FilePutReply无效的JSON数据", true},
        {&FilePutReply::classInfo(), "not json", 1, "FilePutReply无效的JSON数据", true},
        {&FilePutReply::classInfo(), "\"text\"", 1, "FilePutReply无效的JSON数据", true},
        {&FilePutReply::classInfo(), "", 1, "FilePutReply无效的JSON数据", true},
        {&NotARecord::classInfo(), R"({"s": "1", "m": "ok"})", 2,
         "NotARecord 不是RXJSONModel的子类", false},
        {nullptr, R"({"s": "1", "m": "ok"})", 2, "nil 不是RXJSONModel的子类", false},
    };
    for (const auto& c : cases) {
        kits::testing::LogCapture capture;
        auto result = mapInto(c.cls, c.body);
        ASSERT_TRUE(result->error()) << c.body;
        const NSError& e = *result->error();
        EXPECT_EQ(e.domain, "RXJSONResponseMapper") << c.body;
        EXPECT_EQ(e.code, c.code) << c.body;
        EXPECT_EQ(e.localizedDescription, c.description) << c.body;
        EXPECT_EQ(e.userInfo.contains("raw"), c.hasRaw) << c.body;
        // raw is looked up only in the rows that expect it, since the code 2 errors do not have
        // that key.
        if (c.hasRaw) {
            EXPECT_EQ(e.userInfo["raw"], c.body) << c.body;
        }
        EXPECT_FALSE(capture.texts(kits::LogFlag::Error).empty()) << c.body;
    }
    // Code 3 carries the record mapper's own error naming the missing key.
    auto result = mapInto(&FilePutReply::classInfo(), R"({"s": "1"})");
    ASSERT_TRUE(result->error());
    // The inner error must exist before its domain and message are read.
    ASSERT_NE(result->error()->underlying, nullptr);
    EXPECT_EQ(result->error()->underlying->domain, "RXJSONModel");
    EXPECT_NE(result->error()->underlying->localizedDescription.find("\"m\""), std::string::npos);
}

TEST_F(RXResponseMapperTest, RawIsTheBytesWhenNotUTF8) {
    // The bytes 0xff and 0xfe never occur in UTF-8, so this body cannot be kept as text and has to
    // be stored as binary.
    std::string body = "\xff\xfe{";
    auto result = mapInto(&FilePutReply::classInfo(), body);
    ASSERT_TRUE(result->error());
    const auto& raw = result->error()->userInfo["raw"];
    ASSERT_TRUE(raw.is_binary());
    const std::vector<uint8_t>& got = raw.get_binary();
    EXPECT_EQ(got, std::vector<uint8_t>(body.begin(), body.end()));
}

TEST_F(RXResponseMapperTest, TokenReplacementOnlyWithANonEmptyTextToken) {
    struct Case {
        std::string body;
        std::optional<std::string> token;  // the session token afterwards
        bool mapped;
    };
    // The token changes only for s "-3" with a non-empty text in d. An empty text, an object or a
    // missing d leaves tok-old in place, and so does a text under s "1". The second row lacks m,
    // so its mapping fails, yet its token is still taken over.
    const Case cases[] = {
        {R"({"s": "-3", "m": "replaced", "d": "tok-new"})", "tok-new", true},
        {R"({"s": "-3", "d": "tok-new2"})", "tok-new2", false},  // replaced, then code 3
        {R"({"s": "-3", "m": "x", "d": ""})", "tok-old", true},
        {R"({"s": "-3", "m": "x", "d": {"token": "t"}})", "tok-old", true},
        {R"({"s": "-3", "m": "x"})", "tok-old", true},
        {R"({"s": "1", "m": "x", "d": "not-a-token"})", "tok-old", true},
    };
    for (const auto& c : cases) {
        auto session = RXLogonSingleton::shared();
        // The old token goes into both the session and the cache, so a copy that is not updated
        // along with the other shows up below.
        session->setToken("tok-old");
        JTCache::sharedCache()->setObject("tok-old", JTCacheKeys::kToken);
        auto result = mapInto(&RXJSONResponse::classInfo(), c.body);
        EXPECT_EQ(!result->error(), c.mapped) << c.body;
        EXPECT_EQ(session->token(), c.token) << c.body;
        EXPECT_EQ(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string(), c.token)
            << c.body;
        if (c.mapped) {
            auto reply = std::dynamic_pointer_cast<RXJSONResponse>(
                std::any_cast<Ref<NSObject>>(result->value()));
            ASSERT_NE(reply, nullptr);
            EXPECT_EQ(reply->s, JsonValue::parse(c.body)["s"].get<std::string>());
        }
    }
}

TEST_F(RXResponseMapperTest, NoLogLineCarriesTheReplacedToken) {
    kits::testing::LogCapture capture;
    // Without m the mapping fails as well, so the lines logged for the error are searched along
    // with the rest.
    mapInto(&RXJSONResponse::classInfo(), R"({"s": "-3", "d": "secret-token-123"})");
    for (const auto& m : capture.messages()) {
        EXPECT_EQ(m.text.find("secret-token-123"), std::string::npos) << m.text;
    }
}

TEST_F(RXResponseMapperTest, StringRawAndDictionaryMappers) {
    auto text = RXStringResponseMapper::shared()->map(bytes("abc"), &FileRequest::classInfo());
    ASSERT_FALSE(text->error());
    EXPECT_EQ(std::any_cast<std::string>(text->value()), "abc");

    // A body that is not valid UTF-8 is an error for the text mapper, with code 0 and the
    // request's class name in the message.
    auto bad = RXStringResponseMapper::shared()->map(bytes("\xff\x80"), &FileRequest::classInfo());
    ASSERT_TRUE(bad->error());
    EXPECT_EQ(bad->error()->domain, "RXStringResponseMapper");
    EXPECT_EQ(bad->error()->code, 0);
    EXPECT_EQ(bad->error()->localizedDescription, "FileRequest data转换为string失败.");
    EXPECT_TRUE(bad->error()->userInfo.contains("raw"));

    // The zero byte and 0xff must come through the raw mapper unchanged.
    NSData blob(std::vector<uint8_t>{0, 1, 0xff});
    auto raw = RXRawResponseMapper::shared()->map(blob, &FileRequest::classInfo());
    ASSERT_FALSE(raw->error());
    EXPECT_EQ(std::any_cast<NSData>(raw->value()), blob);
    EXPECT_EQ(RXRawResponseMapper::shared(), RXRawResponseMapper::shared());

    auto dict =
        RXDictionayResponseMapper::shared()->map(bytes(R"({"a": 1})"), &FileRequest::classInfo());
    ASSERT_FALSE(dict->error());
    EXPECT_EQ(std::any_cast<JsonValue>(dict->value()), JsonValue::parse(R"({"a": 1})"));
    // An array is valid JSON but not a dictionary, so it is refused and its text is kept as raw.
    auto notDict =
        RXDictionayResponseMapper::shared()->map(bytes("[1]"), &FileRequest::classInfo());
    ASSERT_TRUE(notDict->error());
    EXPECT_EQ(notDict->error()->domain, "RXDictionayResponseMapper");
    EXPECT_EQ(notDict->error()->localizedDescription, "FileRequest 无效的JSON数据");
    EXPECT_EQ(notDict->error()->userInfo["raw"], "[1]");
}

}  // namespace
