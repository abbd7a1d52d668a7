// Uploading through the real multipart request and reading the bytes back
// by the file URL the client builds.
#include <algorithm>
#include <cctype>
#include <mutex>

#include "Foundation/NSHTTPURLResponse.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "Foundation/URLSession/NSURLSessionTask.h"
#include "Vessa/Networking/Files/KBFileParams.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Networking/Files/KBFileURL.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {
namespace {

// Bytes that a careless multipart writer or reader would damage: every byte
// value, CR LF pairs, and lines that look like a boundary.
std::string awkwardBytes(const std::string& head) {
    // Each round adds 256 byte values and 25 bytes of boundary-like text, 281 in all. With the
    // head "ID3" the result is 3 + 64 * 281 = 17987 bytes.
    std::string bytes = head;
    for (int round = 0; round < 64; ++round) {
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
        bytes += "\r\n--\r\n--Boundary+0123\r\n\r\n";
    }
    return bytes;
}

// The lock guards every field, since a completion may run on another thread than the waiting test.
// done is set last, so once it has been seen under the lock the other fields are complete and can
// be read without it.
struct Fetched {
    std::mutex lock;
    bool done = false;
    VSAURLResponse response;
    std::string bytes;
    std::optional<NSError> error;
};

// A GET, bytes as they came: through the client's one transport, or, for
// types its acceptance table does not list (voice), the plain URL session
// the media downloads use.
std::shared_ptr<Fetched> fetchBytes(const std::string& url, bool viaTransport) {
    // The closures hold their own reference, so a completion that arrives after the wait has timed
    // out still writes into a live object.
    auto out = std::make_shared<Fetched>();
    if (viaTransport) {
        RXSessionManager::shared()->GET(
            url, JsonValue::object(), nullptr,
            [out](const VSAURLResponse& response, const NSData& data) {
                std::lock_guard lock(out->lock);
                out->response = response;
                // The length is passed explicitly because the content holds zero bytes, which
                // would end a C string early.
                out->bytes.assign(reinterpret_cast<const char*>(data.bytes()), data.length());
                out->done = true;
            },
            [out](const NSError& error) {
                std::lock_guard lock(out->lock);
                out->error = error;
                out->done = true;
            });
    } else {
        auto u = NSURL::URLWithString(url);
        EXPECT_TRUE(u) << url;
        // EXPECT does not leave the function, so an address that does not parse needs this return;
        // the caller gets an object with no bytes and done still false.
        if (!u) return out;
        auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
            NSURLRequest::requestWithURL(*u),
            [out](const NSData& data, const NSHTTPURLResponse* response, const NSError* error) {
                std::lock_guard lock(out->lock);
                // There is no response when the request failed before a reply came; the status and
                // headers then keep their initial values and only the error tells what happened.
                if (response) {
                    out->response.statusCode = response->statusCode();
                    for (const auto& [name, value] : response->allHeaderFields())
                        out->response.allHeaderFields[name] = value;
                }
                out->bytes.assign(reinterpret_cast<const char*>(data.bytes()), data.length());
                if (error) out->error = *error;
                out->done = true;
            });
        // A data task is created suspended and sends nothing until it is resumed.
        task->resume();
    }
    // A timeout records a failure but still returns the object, so the caller's own checks run on
    // whatever has arrived.
    EXPECT_TRUE(platform::testing::waitFor([&] {
        std::lock_guard lock(out->lock);
        return out->done;
    }));
    return out;
}

// A reply header by its lower-case name, whatever case the server used.
std::string headerValue(const VSAURLResponse& response, const std::string& lowerName) {
    for (auto it = response.allHeaderFields.begin(); it != response.allHeaderFields.end(); ++it) {
        std::string name = it.key();
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char can hold.
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (name == lowerName && it->is_string()) return it->get<std::string>();
    }
    return "";
}

// Each case uploads bytes, compares what the host recorded about the request with what the client
// should have sent, then downloads the content and compares it with the original. The cases share
// one host, so its log grows from case to case.
TEST_F(HttpE2ETest, UploadedFileComesBackByteForByteUnderItsKey) {
    const std::string token = hostSession("10000001");
    // A token made by the host replaces a full sign-in, so the client is logged in without the key
    // and login calls.
    RXLogonSingleton::shared()->setToken(token);
    struct Case {
        const char* name;
        JsonValue params;
        std::string bytes;
        const char* filename;
        const char* partType;
        const char* servedType;
        bool viaTransport;
        std::function<std::string(const std::string& key)> url;
    };
    // The avatar's bytes start as a PNG, yet the part is expected as photo.jpg with image/jpg and
    // the download as image/jpeg, so the types do not follow the content. The avatar's URL is
    // built from the user id and ignores the key, while the two message URLs need it.
    const Case cases[] = {
        {"chat image", KBFileParams::chatImage("2000000001"),
         awkwardBytes(std::string("\xFF\xD8\xFF\xE0", 4)), "photo.jpg", "image/jpg", "image/jpeg",
         true, [](const std::string& key) { return KBFileURL::message("2000000001", key); }},
        {"voice clip", KBFileParams::voiceClip("2000000001", 7), awkwardBytes("ID3"), "blob.mp3",
         "audio/mpeg", "audio/mpeg", false,
         [](const std::string& key) { return KBFileURL::message("2000000001", key); }},
        {"own avatar", KBFileParams::userAvatar("10000001"),
         awkwardBytes(std::string("\x89PNG\r\n\x1A\n", 8)), "photo.jpg", "image/jpg", "image/jpeg",
         true, [](const std::string&) { return KBFileURL::userAvatar("10000001"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = std::make_shared<Outcome>();
        alloc<KBPutImageReuqest>()->upload(NSData::fromString(c.bytes), c.params,
                                           outcome->completion());
        auto result = await(*outcome);
        ASSERT_TRUE(result);
        auto put = vsa_cast<KBPutFileModel>(result->value());
        ASSERT_TRUE(put) << result->description();
        EXPECT_EQ(put->s, "1");
        // The key is checked here because the download below dereferences it to build the URL.
        ASSERT_TRUE(put->file_key && !put->file_key->empty());

        auto log = requestLog("/api/file/v2/put");
        ASSERT_FALSE(log.empty());
        // Earlier cases have left their own entries for this path, so the newest one belongs to
        // this upload.
        const auto& e = log.back();
        EXPECT_EQ(e.body.value("kind", ""), "multipart");
        // The boundary text is not fixed, so only the start is compared; rfind with position 0
        // returns 0 only when the string begins with the prefix.
        EXPECT_EQ(e.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << e.contentType;
        EXPECT_EQ(e.authPrefix, token.substr(0, 6) + "…");
        EXPECT_EQ(e.random, kRandom);
        const auto files = e.body.value("files", devhost::Json::array());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0]["name"], "file");
        EXPECT_EQ(files[0]["filename"], c.filename);
        EXPECT_EQ(files[0]["type"], c.partType);
        EXPECT_EQ(files[0]["size"], c.bytes.size());
        std::vector<std::string> sent;
        for (const auto& f : e.body.value("fields", devhost::Json::array())) sent.push_back(f);
        std::vector<std::string> expected;
        for (auto it = c.params.begin(); it != c.params.end(); ++it) expected.push_back(it.key());
        // Both lists are sorted because the order of the fields does not matter here. Only names
        // are compared, not values, and a field sent twice would still show up as a difference.
        std::sort(sent.begin(), sent.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sent, expected);

        auto fetched = fetchBytes(c.url(*put->file_key), c.viaTransport);
        ASSERT_FALSE(fetched->error) << fetched->error->localizedDescription;
        EXPECT_EQ(fetched->response.statusCode, 200);
        EXPECT_EQ(headerValue(fetched->response, "content-type"), c.servedType);
        // Comparing with == inside EXPECT_TRUE keeps a failure message down to the two sizes;
        // EXPECT_EQ would print some 18000 bytes of binary twice.
        EXPECT_TRUE(fetched->bytes == c.bytes)
            << "sizes " << fetched->bytes.size() << " / " << c.bytes.size();
    }

    // The multipart headers went with the uploads only: the next JSON call
    // is plain.
    auto after = std::make_shared<Outcome>();
    alloc<KBAccountGetReuqest>()->post(nullptr, after->completion());
    ASSERT_TRUE(await(*after));
    auto account = requestLog("/api/srvc/v1/accountGet");
    // This test makes no other account call, so exactly one entry is expected and index 0 is the
    // one just sent.
    ASSERT_EQ(account.size(), 1u);
    EXPECT_EQ(account[0].contentType, "application/json");
    EXPECT_TRUE(account[0].contentDisposition.empty());
    // The streamed part is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(violations().empty()) << violations().front();
}

}  // namespace
}  // namespace e2e
