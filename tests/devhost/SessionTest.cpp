// Sign-in with the login digest, token rotation, every body kind, the
// partner-platform calls and fault injection.
#include "devhost/DevhostFixture.h"

namespace devhost::testing {
namespace {

// md5hex("M000000001" + "abc12345"), computed independently of this code.
constexpr const char* kAliceDigest = "9f345c2741262436369e99ac0affb677";

// Escapes just the characters that could change how a form body is read: & and = separate fields,
// + stands for a space and % starts an escape; / is escaped too, as base64 can contain it. Other
// bytes pass through as they are, so this suits base64 text and plain names, not arbitrary input.
// "YWJjZGVmZ2hpXzc=" becomes "YWJjZGVmZ2hpXzc%3D".
std::string percentEncode(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '=' || c == '+' || c == '/' || c == '&' || c == '%') {
            // Four bytes hold the percent sign, two hex digits and the terminating zero, as in
            // "%2B" for a plus.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Splits a sign-in into its two steps: loginKey() fetches a key for an account and login() sends
// it back with a hash made over it. Neither asserts anything, so a test can pass a spent or
// foreign key and judge the reply itself.
class SessionTest : public DevhostTest {
  protected:
    // Sent without a session token, since nobody is signed in yet. A d without a key gives an
    // empty string; a d that is not an object makes value() throw.
    std::string loginKey(const std::string& zvid) const {
        auto r = client().send("GET", "/api/srvc/v1/loginkeyget?zvid=" + zvid, "", api());
        return json(r)["d"].value("key", "");
    }
    // hash is md5hex(digest + key), where digest is md5hex(account + password). The caller builds
    // it, so wrong combinations can be sent as easily as right ones.
    Json login(const std::string& zvid, const std::string& key, const std::string& hash) const {
        return json(post("/api/srvc/v2/login",
                         Json{{"d", {{"zvid", zvid}, {"key", key}, {"hash", hash}}}}));
    }
};

// The cases share keys, so their order matters. A key is spent by the first attempt that uses it,
// even a refused one: the second and fourth cases send a correct digest and still fail.
TEST_F(SessionTest, LoginChecksTheDigestAgainstTheKeyItHandedOut) {
    const std::string key = loginKey("M000000001");
    ASSERT_EQ(key.size(), 32u);
    struct Case {
        const char* name;
        std::string zvid, key, hash;
        const char* s;
        const char* m;
    };
    // The keys are all fetched before the first login. Three of them are for Alice's account (key,
    // lowerKey and wrongKey), and the oldest must still work in the third case, so handing out a
    // later key must not cancel an earlier one.
    const std::string otherKey = loginKey("M000000002");
    const std::string lowerKey = loginKey("m000000001");
    const std::string carolKey = loginKey("M000000003");
    const std::string unknownKey = loginKey("M000000009");
    const std::string wrongKey = loginKey("M000000001");
    const std::string daveKey = loginKey("M000000004");
    // The lower-case account is accepted with a digest over the upper-case spelling, so the host
    // must find the account whatever its case. A user without a password is refused even with the
    // digest of an empty one. An unknown account gets the same message as a wrong password, so the
    // reply does not tell the two apart.
    const Case cases[] = {
        {"wrong password", "M000000001", wrongKey, md5hex(md5hex("M000000001wrong") + wrongKey),
         "-1", "账号或密码错误"},
        {"key already used by the refusal", "M000000001", wrongKey, md5hex(kAliceDigest + wrongKey),
         "-1", "登录密钥已失效"},
        {"right digest", "M000000001", key, md5hex(kAliceDigest + key), "1", "success"},
        {"key reused", "M000000001", key, md5hex(kAliceDigest + key), "-1", "登录密钥已失效"},
        {"key of another account", "M000000001", otherKey, md5hex(kAliceDigest + otherKey), "-1",
         "登录密钥已失效"},
        {"typed in lower case", "m000000001", lowerKey, md5hex(kAliceDigest + lowerKey), "1",
         "success"},
        {"user without a password", "M000000003", carolKey, md5hex(md5hex("M000000003") + carolKey),
         "-1", "账号或密码错误"},
        {"unknown account", "M000000009", unknownKey, md5hex(md5hex("M000000009x") + unknownKey),
         "-1", "账号或密码错误"},
        {"frozen account", "M000000004", daveKey, md5hex(md5hex("M000000004abc12345") + daveKey),
         "-1", "该账号被冻结"},
        {"unknown key", "M000000001", std::string(32, 'a'),
         md5hex(kAliceDigest + std::string(32, 'a')), "-1", "登录密钥已失效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json reply = login(c.zvid, c.key, c.hash);
        EXPECT_EQ(reply["s"], c.s);
        EXPECT_EQ(reply["m"], c.m);
        // Both sides of the comparison would be pointers without the std::string, and addresses
        // would be compared instead of text. Refused logins stop here, as the rest needs a token.
        if (std::string(c.s) != "1") continue;
        const std::string token = reply["d"]["token"];
        EXPECT_EQ(token.size(), 32u);
        // The token is proved by using it. Both successful cases must lead to the same profile, so
        // the login typed in lower case also reads back zv_id in capitals.
        Json profile = json(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, token));
        EXPECT_EQ(profile["d"]["user_id"], "10000001");
        EXPECT_EQ(profile["d"]["zv_id"], "M000000001");
        EXPECT_EQ(profile["d"]["user_name"], "Alice");
        EXPECT_EQ(profile["d"]["user_sex"], "2");
    }
}

TEST_F(SessionTest, LoginKeyExpiresOnTheHostClock) {
    const std::string key = loginKey("M000000001");
    // Moves the host's clock instead of sleeping: 300001 ms is five minutes and one millisecond.
    // The hash below is correct and the key unused, so its age is the one reason left to refuse
    // it.
    control("/__dev/clock", Json{{"advance_ms", 300001}});
    EXPECT_EQ(login("M000000001", key, md5hex(kAliceDigest + key))["m"], "登录密钥已失效");
}

// A replaced token gets one last useful answer: HTTP 200 with s "-3" and the new token as a plain
// string in d. The next call with the old token gets 401, so a client has to take the new one from
// that first reply.
TEST_F(SessionTest, RotationHandsOutANewTokenAndRevokesTheOld) {
    for (const char* how : {"control", "fault"}) {
        SCOPED_TRACE(how);
        // Each round signs in anew, because the round before leaves its old token revoked.
        const std::string old = sessionFor("10000001");
        // The control call rotates at once, while the fault rule waits for the next accountGet.
        // The caller must see the same replies either way.
        if (std::string(how) == "control")
            control("/__dev/token", Json{{"action", "rotate"}, {"user_id", "10000001"}});
        else
            control("/__dev/fault", Json{{"match", {{"path", "/api/srvc/v1/accountGet"}}},
                                         {"action", {{"rotate_token", true}}}});
        auto first = post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, old);
        EXPECT_EQ(first.status, 200);
        Json rotated = json(first);
        EXPECT_EQ(rotated["s"], "-3");
        EXPECT_EQ(rotated["m"], "tokenReplaced");
        // Stops the test here if d is not a string, as the conversion on the next line would
        // throw.
        ASSERT_TRUE(rotated["d"].is_string());
        const std::string fresh = rotated["d"];
        EXPECT_EQ(fresh.size(), 32u);
        EXPECT_NE(fresh, old);
        EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, old).status, 401);
        // In the fault round this call matches the rule's path as well; it succeeds because the
        // first call used the rule up.
        EXPECT_EQ(json(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, fresh))["s"],
                  "1");
    }
}

// Alice holds two sessions so that ending one session can be told from ending all of a user's:
// alice must die and alice2 must live on.
TEST_F(SessionTest, RevokeAndLogoutEndOnlyTheCallersOwnSessions) {
    const std::string alice = sessionFor("10000001"), bob = sessionFor("10000002"),
                      alice2 = sessionFor("10000001");
    // Alice cannot sign Bob out by naming his token; her own header token goes.
    EXPECT_EQ(json(post("/api/srvc/v1/userLogout", Json{{"d", {{"token", bob}}}}, alice))["s"],
              "1");
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, alice).status, 401);
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, bob).status, 200);
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, alice2).status, 200);
    // Unlike the logout, the control call does end a session by the token named in its body.
    control("/__dev/token", Json{{"action", "revoke"}, {"token", bob}});
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, bob).status, 401);
}

// Where the arguments sit depends on the call: accountGet refuses a body without d, the sort call
// takes its fields from the top level, and the list call reads them from the query string.
TEST_F(SessionTest, EveryBodyKindIsReadAsTheClientSendsIt) {
    const std::string token = sessionFor("10000001");
    struct Case {
        const char* name;
        const char* method;
        std::string target, body, type;
        const char* s;
        // The r that must come back, or nullopt if the reply must not contain r at all. It is
        // echoed as text, so "100000011.5" returns unchanged.
        std::optional<std::string> r;
    };
    // The too-deep body is well-formed JSON, with 100 nested arrays in d, and must get the same
    // badRequest as text that does not parse.
    const Case cases[] = {
        {"wrapped", "POST", "/api/srvc/v1/accountGet", R"({"d":{}})", "application/json", "1",
         std::nullopt},
        {"envelope echoes r", "POST", "/api/srvc/v1/accountGet", R"({"p":"op","d":{},"r":"ios17"})",
         "application/json", "1", "ios17"},
        {"wrapped without d", "POST", "/api/srvc/v1/accountGet", R"({"x":{}})", "application/json",
         "-1", std::nullopt},
        {"d not an object", "POST", "/api/srvc/v1/accountGet", R"({"d":[]})", "application/json",
         "-1", std::nullopt},
        {"not JSON", "POST", "/api/srvc/v1/accountGet", "not json", "application/json", "-1",
         std::nullopt},
        {"too deep", "POST", "/api/srvc/v1/accountGet",
         "{\"d\":" + std::string(100, '[') + std::string(100, ']') + "}", "application/json", "-1",
         std::nullopt},
        {"unwrapped", "POST", "/api/file/v2/sort",
         R"({"file_keys":[],"owner":"10000001","type":"user_sticker"})", "application/json", "1",
         std::nullopt},
        {"unwrapped envelope", "POST", "/api/srvc/v1/fileStsGet",
         R"({"p":"fileStsGet","d":{"chatroom":"2000000001","hashed":"00"},"r":"100000011.5"})",
         "application/json", "1", "100000011.5"},
        {"query", "GET", "/api/file/v2/list?type=user_sticker&owner=10000001&offset=0&limit=20&t=",
         "", "application/json", "1", std::nullopt},
    };
    // One token serves the whole table, so a case that ended the session would also break the
    // later ones that expect "1".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = client().send(c.method, c.target, c.body, api(token, c.type));
        EXPECT_EQ(r.status, 200);  // a malformed body never signs the client out
        Json reply = json(r);
        EXPECT_EQ(reply["s"], c.s);
        if (std::string(c.s) == "-1") {
            EXPECT_EQ(reply["m"], "badRequest");
        }
        if (c.r)
            EXPECT_EQ(reply["r"], *c.r);
        else
            EXPECT_FALSE(reply.contains("r"));
    }
}

TEST_F(SessionTest, PartnerFormLoginThenOneTimeXToken) {
    // md5hex(md5hex("alice_p" + md5hex("p@ss1234")) + "abcdefghi_7"), computed independently.
    const std::string good = "fe769a0c71b66c041fba4f3ac8211664", random = "YWJjZGVmZ2hpXzc=";
    // Only random is escaped, because its base64 ends in "="; the names used here and the hex
    // digests hold nothing that needs it.
    auto form = [&](const std::string& user, const std::string& rnd, const std::string& pw) {
        return client().send(
            "POST", "/v1/users/login",
            "userName=" + user + "&random=" + percentEncode(rnd) + "&password=" + pw,
            api("", "application/x-www-form-urlencoded"));
    };
    struct Case {
        const char* name;
        std::string user, random, password;
        const char* code;
    };
    // "ALICE_P" passes with a digest made over "alice_p", so the host must not hash the name as
    // typed. The same random passes twice: unlike a login key, it is not spent by a login.
    const Case cases[] = {
        {"wrong password", "alice_p", random, md5hex("nope"), "0"},
        {"salt word of the wrong form", "alice_p", base64Encode("abc_7"), good, "0"},
        {"unknown name", "bob_p", random, good, "0"},
        {"name in capitals", "ALICE_P", random, good, "1"},
        {"right", "alice_p", random, good, "1"},
    };
    std::string partnerToken;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = form(c.user, c.random, c.password);
        EXPECT_EQ(r.status, 200);
        Json reply = json(r);
        EXPECT_EQ(reply["code"], c.code);
        // Each success overwrites the token, so the one used below comes from the last case.
        if (std::string(c.code) == "1")
            partnerToken = reply["data"]["token"];
        else
            EXPECT_EQ(reply["msg"], "账号或密码错误");
    }
    auto headers = api();
    headers["X-Token"] = partnerToken;
    // Trades the partner token for an ordinary session, whose token is nested under data and then
    // d. The ASSERT keeps a refusal from being read as if it held one.
    Json first = json(client().send("GET", "/v1/users/vantrelLogin", "", headers));
    ASSERT_EQ(first["code"], "1");
    const std::string session = first["data"]["d"]["token"];
    EXPECT_EQ(
        json(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, session))["d"]["user_id"],
        "10000001");
    // The first exchange spent the token. The refusal shows in msg, while the HTTP status stays
    // 200.
    auto again = client().send("GET", "/v1/users/vantrelLogin", "", headers);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(json(again)["msg"], "token无效");
}

// status, reply and raw_body replace the handler's answer, whereas content_type and delay_ms leave
// its body alone, which is why those two cases expect the start of a real success reply.
TEST_F(SessionTest, FaultRulesActInsteadOfOrAroundTheHandler) {
    const std::string token = sessionFor("10000001");
    struct Case {
        const char* name;
        Json action;
        int status;
        std::string contentType, bodyPrefix;
    };
    const Case cases[] = {
        {"status 500", Json{{"status", 500}}, 500, "application/json", R"({"s":"-1")"},
        {"404 text", Json{{"status", 404}, {"body", "404 page not found"}}, 404, "text/plain",
         "404 page not found"},
        {"business refusal", Json{{"reply", {{"s", "-1"}, {"m", "isBan"}}}}, 200,
         "application/json", R"({"s":"-1","m":"isBan"})"},
        {"raw body without m", Json{{"raw_body", R"({"s":"1"})"}}, 200, "application/json",
         R"({"s":"1"})"},
        {"other content type", Json{{"content_type", "application/octet-stream"}}, 200,
         "application/octet-stream", R"({"s":"1","m":"success")"},
        {"short delay, real reply", Json{{"delay_ms", 20}}, 200, "application/json",
         R"({"s":"1","m":"success")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("/__dev/fault",
                Json{{"match", {{"path", "/api/srvc/v1/accountGet"}}}, {"action", c.action}});
        auto hit = post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, token);
        // ok tells whether an answer arrived, not whether it was a good one: a 500 still counts as
        // ok.
        ASSERT_TRUE(hit.ok) << hit.error;
        EXPECT_EQ(hit.status, c.status);
        EXPECT_EQ(hit.header("content-type"), c.contentType);
        // rfind from position 0 can match only at the start, so 0 means "begins with" and a miss
        // gives npos.
        EXPECT_EQ(hit.body.rfind(c.bodyPrefix, 0), 0u) << hit.body;
        // A rule with the default count acts once.
        EXPECT_EQ(json(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, token))["s"],
                  "1");
    }
}

// A dropped reply says nothing about what the host did, so each drop is followed by accountGet:
// 200 means the session still lives, 401 that the logout ran.
TEST_F(SessionTest, FaultRulesDropDelayAndMatchByUser) {
    const std::string alice = sessionFor("10000001"), bob = sessionFor("10000002");
    // Dropped before the reply: no answer and no change.
    control("/__dev/fault", Json{{"match", {{"path", "/api/srvc/v1/userLogout"}}},
                                 {"action", {{"drop", "before_reply"}}}});
    EXPECT_FALSE(post("/api/srvc/v1/userLogout", Json{{"d", Json::object()}}, alice).ok);
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, alice).status, 200);
    // Dropped after the handler: no answer, but the sign-out happened.
    control("/__dev/fault", Json{{"match", {{"path", "/api/srvc/v1/userLogout"}}},
                                 {"action", {{"drop", "after_handler"}}}});
    EXPECT_FALSE(post("/api/srvc/v1/userLogout", Json{{"d", Json::object()}}, alice).ok);
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, alice).status, 401);
    // A reply held longer than the caller waits: the caller gives up.
    control("/__dev/fault",
            Json{{"match", {{"path_prefix", "/api/app/"}}}, {"action", {{"delay_ms", 3000}}}});
    // The wait of 100 ms is far below the 3000 ms delay, so a slow machine does not change the
    // result.
    auto late =
        client().send("POST", "/api/app/v1/config", R"({"d":{}})", api(), /*timeoutMs=*/100);
    EXPECT_FALSE(late.ok);
    // Rules for one user leave the others alone; count -1 lasts until cleared.
    control(
        "/__dev/fault",
        Json{{"match", {{"user_id", "10000002"}}}, {"count", -1}, {"action", {{"status", 502}}}});
    // Two calls, since one would not tell a lasting rule from a default one that acts once.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, bob).status, 502);
    // Carol signs in and calls while the rule is still in force. It names no path, so the user is
    // all that keeps it off her.
    const std::string carol = sessionFor("10000003");
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, carol).status, 200);
    client().send("DELETE", "/__dev/fault");
    // Bob's old token works again, so the 502 replies did not end his session.
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, bob).status, 200);
}

}  // namespace
}  // namespace devhost::testing
