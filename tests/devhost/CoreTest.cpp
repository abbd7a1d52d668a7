// Routing, the status policy, the request log and the small helpers.
#include "devhost/Bodies.h"
#include "devhost/DevhostFixture.h"

namespace devhost::testing {
namespace {

// Checks the host's small helpers as plain functions and the request handling of a running host
// over HTTP. The plain tests feed fixed input to the digest, base64, multipart and seed code. The
// host tests send requests and read the effect either in the reply or afterwards through the
// /__dev calls, which list logged requests and violations. The log grows with the calls made, so
// the order of requests in a test fixes the entries it reads.
TEST(DevhostUtil, Md5AndBase64MatchKnownVectors) {
    // RFC 1321 and RFC 4648 vectors.
    EXPECT_EQ(md5hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    struct Case {
        const char* plain;
        const char* coded;
    };
    // One, two and three input bytes cover the tails with two, one and no padding signs.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(base64Encode(c.plain), c.coded);
        EXPECT_EQ(base64Decode(c.coded), std::optional<std::string>(c.plain));
    }
    // Four characters make a group, so three without padding are refused, not completed.
    EXPECT_FALSE(base64Decode("Zm9"));
    // Keeps the first six characters of the token and leaves the other parameter as it is.
    EXPECT_EQ(maskTarget("/ws/v3?a=1&token=0123456789abcdef"), "/ws/v3?a=1&token=012345…");
}

TEST(DevhostBodies, MultipartKeepsTheHeaderOnlyPartAndRejectsTruncation) {
    // The second part has headers but no Content-Disposition, so it gets no name; after its blank
    // line the CRLF belongs to the next delimiter, which leaves an empty body. The third begins
    // with the blank line and so has no headers.
    const std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nmessage\r\n"
        "--XyZ\r\npAuthorization: secret\r\nrandom: a0123456789\r\n\r\n\r\n"
        "--XyZ\r\n\r\nno headers\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n"
        "Content-Type: image/jpg\r\n\r\n\x01\x02\r\n\x03\r\n--XyZ--\r\n";
    auto boundary = multipartBoundary("multipart/form-data; boundary=\"XyZ\"");
    ASSERT_EQ(boundary, std::optional<std::string>("XyZ"));
    auto parts = parseMultipart(body, *boundary);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 4u);
    EXPECT_EQ((*parts)[0].name, "type");
    EXPECT_EQ((*parts)[0].body, "message");
    EXPECT_EQ((*parts)[1].name, "");
    EXPECT_EQ((*parts)[1].body, "");
    EXPECT_EQ((*parts)[1].headers.at("random"), "a0123456789");
    EXPECT_EQ((*parts)[2].body, "no headers");
    EXPECT_EQ((*parts)[3].filename, "photo.jpg");
    EXPECT_EQ((*parts)[3].contentType, "image/jpg");
    EXPECT_EQ((*parts)[3].body, std::string("\x01\x02\r\n\x03"));

    // The final CRLF, --XyZ-- and CRLF are 11 bytes, so cutting 12 also takes the byte 03 and
    // leaves the last part without an end. The second input lacks the blank line after its header.
    for (const std::string& bad :
         {body.substr(0, body.size() - 12), std::string("--XyZ\r\nname\r\n--XyZ--"),
          std::string("no delimiter at all")})
        EXPECT_FALSE(parseMultipart(bad, "XyZ")) << bad;
    EXPECT_FALSE(multipartBoundary("application/json"));
}

TEST_F(DevhostTest, StatusPolicyForTokensAndUnknownPaths) {
    const std::string token = sessionFor("10000001");
    struct Case {
        const char* method;
        const char* path;
        std::string token;
        int status;
        const char* contentType;
    };
    // A missing and an unknown token both give 401, but a known token on a wrong method or path
    // gives 404. The open config route answers 200 even with a stale token.
    const Case cases[] = {
        {"POST", "/api/srvc/v1/accountGet", "", 401, "application/json"},
        {"POST", "/api/srvc/v1/accountGet", "0123456789abcdef0123456789abcdef", 401,
         "application/json"},
        {"POST", "/api/srvc/v1/accountGet", token, 200, "application/json"},
        {"GET", "/api/srvc/v1/accountGet", token, 404, "text/plain"},    // exact method
        {"POST", "/api/srvc/v1/accountGet/", token, 404, "text/plain"},  // exact path
        {"POST", "/api/srvc/v1/nothingHere", token, 404, "text/plain"},
        {"POST", "/api/app/v1/config", "stale-token", 200,
         "application/json"},  // open: token ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        auto r = client().send(c.method, c.path, R"({"d":{}})", api(c.token));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("content-type"), c.contentType);
        if (c.status == 404) {
            EXPECT_EQ(r.body.rfind("404", 0), 0u) << r.body;
        }
        if (c.status == 401) {
            // The refusal is matched whole, so it holds s and m without the t a success carries.
            EXPECT_EQ(json(r), Json::parse(R"({"s":"-1","m":"tokenInvalid"})"));
        }
    }
    auto limits = json(post("/api/app/v1/config", Json{{"d", Json::object()}}));
    EXPECT_EQ(limits["s"], "1");
    EXPECT_EQ(limits["m"], "success");
    EXPECT_TRUE(limits["t"].is_string());
    EXPECT_EQ(limits["d"]["tag_max"], "31");       // from the seed
    EXPECT_EQ(limits["d"]["friend_max"], "3000");  // default
}

TEST_F(DevhostTest, ControlsAreAbsentUnlessEnabled) {
    auto on = client().send("GET", "/__dev/health");
    EXPECT_EQ(json(on)["port"], server_->port());
    startWith(smallSeed(), /*controls=*/false);
    for (const char* path : {"/__dev/health", "/__dev/session", "/__dev/requests"}) {
        // Methods count in routing, so each path is asked with its own; a wrong one would give 404
        // even with the controls on.
        auto r = client().send(path == std::string("/__dev/session") ? "POST" : "GET", path,
                               R"({"user_id":"10000001"})");
        EXPECT_EQ(r.status, 404) << path;
    }
}

TEST_F(DevhostTest, RequestLogShowsHeadersButNeverSecrets) {
    const std::string token = sessionFor("10000001");
    auto key = json(client().send("GET", "/api/srvc/v1/loginkeyget?zvid=M000000001", "",
                                  api()))["d"]["key"]
                   .get<std::string>();
    // The login hash nests two digests, the inner over the id with its fixed suffix, the outer
    // over that hex text and the key just fetched.
    const std::string hash = md5hex(md5hex("M000000001abc12345") + key);
    post("/api/srvc/v2/login", Json{{"d", {{"zvid", "M000000001"}, {"key", key}, {"hash", hash}}}});
    post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, token);
    auto log = client().send("GET", "/__dev/requests");
    ASSERT_EQ(log.status, 200);
    EXPECT_EQ(log.body.find(token), std::string::npos);
    EXPECT_EQ(log.body.find(hash), std::string::npos);
    auto entries = json(log)["requests"];
    // Key request, login and accountGet; neither the session set up first nor the reading of the
    // log is counted.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2]["random"], kRandom);
    EXPECT_EQ(entries[2]["Content-Type"], "application/json");
    EXPECT_EQ(entries[2]["pAuthorization"], token.substr(0, 6) + "…");
    EXPECT_EQ(entries[2]["user_id"], "10000001");
    // The login body is logged by field names alone, without the values.
    EXPECT_EQ(entries[1]["body"]["fields"], Json::parse(R"(["zvid","key","hash"])"));
    auto since = client().send("GET", "/__dev/requests?since=2");
    EXPECT_EQ(json(since)["requests"].size(), 1u);
}

TEST_F(DevhostTest, RandomHeaderIsCheckedLenientlyOrStrictly) {
    // Passing the headers by hand leaves out random, which post() would add. By default the lapse
    // is recorded as a violation and the call still succeeds.
    auto r = client().send("POST", "/api/app/v1/config", R"({"d":{}})",
                           {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, 200);
    auto v = json(client().send("GET", "/__dev/violations"))["violations"];
    ASSERT_FALSE(v.empty());
    EXPECT_NE(v.back().get<std::string>().find("random"), std::string::npos);

    Json strict = smallSeed();
    strict["settings"]["strict"] = true;
    startWith(strict);
    auto wrong = client().send("POST", "/api/app/v1/config", R"({"d":{}})",
                               {{"Content-Type", "application/json"}, {"random", "b0123456789"}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(post("/api/app/v1/config", Json{{"d", Json::object()}}).status, 200);
}

TEST(DevhostSeed, LoaderNamesTheFaultyField) {
    struct Case {
        const char* seed;
        const char* where;
    };
    // M000000001 cannot be taken again as m000000001, and the later user is the one named. An
    // unknown group member is reported at the list, not at its entry.
    const Case cases[] = {
        {R"({"users": [{"user_id": "1000001", "zv_id": "M000000001"}]})", "seed.users[0].user_id"},
        {R"({"users": [{"user_id": "10000001", "zv_id": "X000000001"}]})", "seed.users[0].zv_id"},
        {R"({"users": [{"user_id": "10000001", "zv_id": "M000000001"}, {"user_id": "10000002", "zv_id": "m000000001"}]})",
         "seed.users[1].zv_id"},
        {R"({"version": 1})", "seed.users"},
        {R"({"users": [], "groups": [{"group_id": "2000000001", "members": [{"user_id": "10000009"}]}]})",
         "seed.groups[0].members"},
    };
    for (const Case& c : cases) {
        ServerOptions options;
        options.seed = Json::parse(c.seed);
        std::string error;
        EXPECT_FALSE(Server::start(options, &error));
        // rfind with position 0 tests the start of the message, so the path has to come first.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    }
}

}  // namespace
}  // namespace devhost::testing
