/*
 * Checks file uploads, the actions on stored files, the records their replies map into, and the
 * file URLs. KBFileParams builds a dictionary, a request turns it into a multipart body through
 * upload() or a JSON body through postNoD(), and the test compares what the server received.
 * Completions go through an Outcome that must be waited on before it is read. The URL test sends
 * nothing and compares finished strings.
 */
#include <gtest/gtest.h>

#include "Vessa/Networking/Profile/ApiServerFixture.h"
#include "Vessa/Networking/Files/KBFileParams.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Networking/Files/KBFileURL.h"

namespace {

using apitest::ApiServerTest;
using apitest::jsonReply;
using apitest::Outcome;
using platform::testing::splitMultipart;

class FileRequestsTest : public ApiServerTest {};

// The form fields of a multipart body, by name, in order.
std::vector<std::pair<std::string, std::string>> formFields(
    const std::vector<platform::testing::MultipartPart>& parts) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& part : parts) {
        // A part with a file name is the file itself, so it is left out and the result holds plain
        // fields alone.
        if (!part.name().empty() && part.fileName().empty())
            out.emplace_back(part.name(), part.body);
    }
    return out;
}

TEST_F(FileRequestsTest, PutSendsTheFieldsAndTheFilePartOfItsKind) {
    // One route serves all the rows, so the requests pile up under a single path. The key sits
    // inside d, yet it is read straight off the record.
    server.route("/api/file/v2/put", jsonReply(R"({"s":"1","m":"ok","d":{"file_key":"fk-77"}})"));
    signIn();
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // fields is compared as an ordered list, so a row fixes the order of the form fields as well
    // as their values.
    struct Case {
        JsonValue params;
        Fields fields;
        std::string fileName, fileType;
    };
    // Several rooms go out as owners with a comma after each one, "r1,r2,r3,", while a single room
    // goes out as owner. The avatar rows send an empty owners field that must not be dropped. The
    // voice clip gets the mp3 name and type, and the others get the photo ones.
    const Case cases[] = {
        {KBFileParams::voiceClip("room9", 7),
         Fields{{"duration", "7"}, {"owner", "room9"}, {"type", "audio"}}, "blob.mp3",
         "audio/mpeg"},
        {KBFileParams::chatImage("room9"), Fields{{"owner", "room9"}, {"type", "message"}},
         "photo.jpg", "image/jpg"},
        {KBFileParams::massSendImage({"r1", "r2", "r3"}),
         Fields{{"owners", "r1,r2,r3,"}, {"type", "message"}}, "photo.jpg", "image/jpg"},
        {KBFileParams::massSendImage({"r1"}), Fields{{"owner", "r1"}, {"type", "message"}},
         "photo.jpg", "image/jpg"},
        {KBFileParams::userAvatar("u100"),
         Fields{{"owner", "u100"}, {"owners", ""}, {"type", "user_avatar"}}, "photo.jpg",
         "image/jpg"},
        {KBFileParams::groupAvatar("g000000001"),
         Fields{{"owner", "g000000001"}, {"owners", ""}, {"type", "group_avatar"}}, "photo.jpg",
         "image/jpg"},
    };
    // The length of 10 is given because the data contains a zero byte; built from the literal
    // alone, the string would end after two bytes.
    const NSData file = NSData::fromString(std::string("\xff\xd8\x00\x01 bytes", 10));
    size_t index = 0;
    for (const auto& c : cases) {
        Outcome outcome;
        alloc<KBPutImageReuqest>()->upload(file, c.params, outcome.completion());
        ASSERT_TRUE(wait(outcome));
        auto put = outcome.record<KBPutFileModel>();
        ASSERT_NE(put, nullptr) << c.params.dump();
        EXPECT_EQ(put->file_key, "fk-77");

        auto sent = seen("/api/file/v2/put");
        // The server's list grows with each row, so the first expects 1 request and the sixth
        // expects 6. The newest entry then belongs to the current row.
        ASSERT_EQ(sent.size(), ++index);
        const auto& request = sent.back();
        EXPECT_EQ(request.method, "POST");
        // rfind with position 0 tests for a prefix, which leaves the boundary text after it open.
        EXPECT_EQ(request.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u)
            << request.header("Content-Type");
        EXPECT_EQ(request.header("pAuthorization"), apitest::kToken);
        EXPECT_EQ(request.header("random"), apitest::kRandom);
        // The boundary that separates the parts is taken from the request's own Content-Type
        // header.
        auto parts = splitMultipart(request.body, request.header("Content-Type"));
        // An empty list has to stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(parts.empty()) << c.params.dump();
        EXPECT_EQ(formFields(parts), c.fields) << c.params.dump();
        // The file must be the last part, after all the form fields.
        const auto& filePart = parts.back();
        EXPECT_EQ(filePart.name(), "file");
        EXPECT_EQ(filePart.fileName(), c.fileName);
        EXPECT_EQ(filePart.header("Content-Type"), c.fileType);
        EXPECT_EQ(filePart.body, std::string("\xff\xd8\x00\x01 bytes", 10));
    }
}

TEST_F(FileRequestsTest, SetDeleteSortAndCredentialsSendTheirDictionaryAsTheBody) {
    // The requests are held by their common base type, so one loop can post them all.
    struct Case {
        std::string path;
        Ref<RXPostRequest> request;
        JsonValue params;
        std::string body;
    };
    // Bodies are compared as text, so key order counts; r and v, for example, follow type. The two
    // sticker copies mirror each other, with from_type and type swapped. The time 1700000000123.4
    // loses its fraction in r, whereas fileStsGet joins the user and the time with six decimals:
    // u100 and 1700000000.25 give "u1001700000000.250000". An empty key list is still sent as [].
    const Case cases[] = {
        {"/api/file/v2/set", alloc<KBSetFileRequest>(),
         KBFileParams::keepAsSticker("fk1", "room9", "u100"),
         R"({"file_key":"fk1","from":"room9","from_type":"message","owner":"u100","type":"user_sticker"})"},
        {"/api/file/v2/set", alloc<KBSetFileRequest>(),
         KBFileParams::sendSticker("fk2", "u100", "room9"),
         R"({"file_key":"fk2","from":"u100","from_type":"user_sticker","owner":"room9","type":"message"})"},
        {"/api/file/v2/del", alloc<KBDelFileRequest>(),
         KBFileParams::stickers({"a", "b"}, "u100", 1700000000123.0),
         R"({"file_keys":["a","b"],"owner":"u100","type":"user_sticker","r":"1700000000123","v":"2.0.11"})"},
        {"/api/file/v2/sort", alloc<KBSortFileRequest>(),
         KBFileParams::stickers({}, "u100", 1700000000123.4),
         R"({"file_keys":[],"owner":"u100","type":"user_sticker","r":"1700000000123","v":"2.0.11"})"},
        {"/api/srvc/v1/fileStsGet", alloc<KBfileStsGet>(),
         KBFileParams::fileStsGet("room9", "9e107d9d372bb6826bd81d3542a419d6", "u100",
                                  1700000000.25),
         R"({"p":"fileStsGet","d":{"chatroom":"room9","hashed":"9e107d9d372bb6826bd81d3542a419d6"},"r":"u1001700000000.250000"})"},
    };
    for (const auto& c : cases) {
        // A reply without d must still count as a success for each of these requests.
        server.route(c.path, jsonReply(R"({"s":"1","m":"ok"})"));
        Outcome outcome;
        // postNoD sends the dictionary as it stands, without wrapping it in an outer d.
        c.request->postNoD(c.params, outcome.completion());
        ASSERT_TRUE(wait(outcome)) << c.path;
        EXPECT_EQ(outcome.result->error(), std::nullopt);
        auto sent = seen(c.path);
        ASSERT_FALSE(sent.empty());
        // The first two rows share a path, so the newest request is the one to compare.
        EXPECT_EQ(sent.back().body, c.body);
        EXPECT_EQ(sent.back().header("Content-Type"), "application/json");
    }
}

TEST_F(FileRequestsTest, RepliesMapIntoTheirRecords) {
    // A copy's key.
    server.route("/api/file/v2/set", jsonReply(R"({"s":"1","m":"ok","d":{"file_key":"copy-1"}})"));
    Outcome set;
    alloc<KBSetFileRequest>()->postNoD(KBFileParams::sendSticker("fk", "u", "r"), set.completion());
    ASSERT_TRUE(wait(set));
    ASSERT_NE(set.record<KBSetFileKey>(), nullptr);
    EXPECT_EQ(set.record<KBSetFileKey>()->file_key, "copy-1");

    // hasToken separates a reply that grants an upload from one that does not need it.
    struct Case {
        std::string reply;
        bool hasToken;
    };
    const Case cases[] = {
        // A new upload: credentials and location.
        {R"({"s":"1","m":"ok","d":{"token":{"status":"200","access_key_id":"AK","access_key_secret":"SK","security_token":"ST","expiration":"2026-12-16T07:00:00Z","verification_code":"vc1"},"ossinfo":{"endpoint":"oss.example","bucket":"vid","dir":"v/"}}})",
         true},
        // Already stored: the video's key, size and duration; no token.
        {R"({"s":"2","m":"ok","d":{"w":720,"h":"1280","d":"00:12","src":"vid-key"}})", false},
        // No payload at all.
        {R"({"s":"0","m":"失败"})", false},
    };
    for (const auto& c : cases) {
        server.route("/api/srvc/v1/fileStsGet", jsonReply(c.reply));
        Outcome outcome;
        alloc<KBfileStsGet>()->postNoD(KBFileParams::fileStsGet("r", "h", "u", 1.0),
                                       outcome.completion());
        ASSERT_TRUE(wait(outcome));
        auto reply = outcome.record<KBfileStsGetData>();
        ASSERT_NE(reply, nullptr) << c.reply;
        // The reply text itself selects the branch. Only the last row lacks a "d" key, and it must
        // stop here because its data is null.
        if (c.reply.find("\"d\"") == std::string::npos) {
            EXPECT_EQ(reply->data, nullptr);
            continue;
        }
        ASSERT_NE(reply->data, nullptr);
        // The presence of a token is what tells a new upload from a video that is already stored.
        EXPECT_EQ(reply->data->token != nullptr, c.hasToken);
        if (c.hasToken) {
            EXPECT_EQ(reply->data->token->access_key_id, "AK");
            EXPECT_EQ(reply->data->token->access_key_secret, "SK");
            EXPECT_EQ(reply->data->token->security_token, "ST");
            EXPECT_EQ(reply->data->token->verification_code, "vc1");
            ASSERT_NE(reply->data->ossinfo, nullptr);
            EXPECT_EQ(reply->data->ossinfo->endpoint, "oss.example");
            EXPECT_EQ(reply->data->ossinfo->bucket, "vid");
        } else {
            EXPECT_EQ(reply->s, "2");
            EXPECT_EQ(reply->data->src, "vid-key");
            // Width arrives as a number and height as the text "1280", yet both must be read as
            // numbers.
            EXPECT_EQ(reply->data->w, 720.0);
            EXPECT_EQ(reply->data->h, 1280.0);
            EXPECT_EQ(reply->data->d, "00:12");
            EXPECT_EQ(reply->data->ossinfo, nullptr);
        }
    }
}

TEST_F(FileRequestsTest, FileURLsEscapeTheirValues) {
    // avatar() picks the type from the owner: u100 gives user_avatar and 1234567890 gives
    // group_avatar, while userAvatar() keeps user_avatar for that same number. In the last row the
    // ampersand, equals sign and hash are escaped as %26, %3D and %23; a bare hash would start a
    // fragment and cut the key down to k.
    const std::pair<std::string, std::string> cases[] = {
        {KBFileURL::avatar("u100"), "/api/file/v2/get?owner=u100&type=user_avatar"},
        {KBFileURL::avatar("1234567890"), "/api/file/v2/get?owner=1234567890&type=group_avatar"},
        {KBFileURL::userAvatar("1234567890"), "/api/file/v2/get?owner=1234567890&type=user_avatar"},
        {KBFileURL::sticker("u100", "fk1"),
         "/api/file/v2/get?owner=u100&type=user_sticker&file_key=fk1"},
        {KBFileURL::message("room9", "fk2"),
         "/api/file/v2/get?owner=room9&type=message&file_key=fk2"},
        // A value cannot add a query field of its own.
        {KBFileURL::message("room9&type=user_avatar", "k#1"),
         "/api/file/v2/get?owner=room9%26type%3Duser_avatar&type=message&file_key=k%231"},
    };
    // The whole string is compared, so the order of the query fields is fixed too.
    for (const auto& [url, path] : cases) EXPECT_EQ(url, host + path);
}

}  // namespace
