// The account flows: slider requirement on both logins, freezing, the
// password status, change and forced reset with fixed digest vectors.
#include "devhost/DevhostFixture.h"
#include "devhost/WsClient.h"

namespace devhost::testing {
namespace {

// All computed independently of this code (Python hashlib):
// D = md5hex("M000000001" + "abc12345")
constexpr const char* kAliceOwnDigest = "9f345c2741262436369e99ac0affb677";
// P = md5hex("alice_p" + md5hex("p@ss1234")); partner password for salt word
// "abcdefghi_7" = md5hex(P + salt word)
constexpr const char* kPartnerPassword = "fee27346e450b5ff6470698134908642";
constexpr const char* kPartnerRandom = "YWJjZGVmZ2hpXzc=";  // base64("abcdefghi_7")
// identity password = md5hex(P + "qwertyuiop_asd")
constexpr const char* kIdentityPassword = "0cf6a83b489a15e8bfd7d93e1ed9b7b8";
constexpr const char* kIdentityRandom = "cXdlcnR5dWlvcF9hc2Q=";  // base64("qwertyuiop_asd")
// md5hex("M000000001" + "newpass1"): the change and reset digest of a new password
constexpr const char* kNewDigest = "c5f36b6bbfd648d9128840a5e423b0d8";

// Builds a form body in the map's key order. Only the values are escaped, so the keys must be
// plain names. The "=" that ends a base64 value goes out as %3D, which keeps it apart from the "="
// between key and value, and a space becomes %20 rather than "+".
std::string formEncode(const std::map<std::string, std::string>& fields) {
    std::string out;
    for (const auto& [k, v] : fields) {
        if (!out.empty()) out += '&';
        out += k + '=';
        for (char c : v) {
            // The cast matters for UTF-8 bytes: where char is signed they are negative, and
            // std::isalnum is undefined for such values.
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') {
                out.push_back(c);
            } else {
                // Room for the percent sign, two hex digits and the closing null.
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
                out += buf;
            }
        }
    }
    return out;
}

// Helpers for the two ways into the same account: the own login by number and the partner login by
// user name. Both return the parsed answer whether it accepts or refuses, so a test can compare
// the refusal texts.
class AccountFlowTest : public DevhostTest {
  protected:
    // Logs in with two requests: the first fetches a key for the number, the second sends
    // md5hex(digest + key). The stored digest itself is not sent. The number goes out exactly as
    // the caller typed it, which the password change test depends on.
    Json ownLogin(const std::string& zvid, const std::string& digest, Json extra = {}) const {
        auto k = client().send("GET", "/api/srvc/v1/loginkeyget?zvid=" + zvid, "", api());
        const std::string key = json(k)["d"].value("key", "");
        Json d{{"zvid", zvid}, {"key", key}, {"hash", md5hex(digest + key)}};
        // The default extra is a JSON null, which this check skips. Fields given here replace
        // fields of the same name in the request.
        if (extra.is_object())
            for (auto& [name, value] : extra.items()) d[name] = value;
        return json(post("/api/srvc/v2/login", Json{{"d", d}}));
    }
    Json partnerLogin(std::map<std::string, std::string> extra = {}) const {
        std::map<std::string, std::string> fields{
            {"userName", "alice_p"}, {"random", kPartnerRandom}, {"password", kPartnerPassword}};
        // insert keeps the entries already present, so extra can add fields to the partner login
        // but cannot replace the user name, the random or the password.
        fields.insert(extra.begin(), extra.end());
        return json(client().send("POST", "/v1/users/login", formEncode(fields),
                                  api("", "application/x-www-form-urlencoded")));
    }
    Json call(const std::string& path, const Json& d, const std::string& token = "") const {
        return json(post(path, Json{{"d", d}}, token));
    }
};

// The two logins name the slider fields differently: "token" and "sessionId" here, "aliyunToken"
// and "aliyunSessionId" for the partner, each with its own scene.
const Json kOwnSlider{
    {"scene", "nc_login_h5"}, {"sig", "s1"}, {"sessionId", "i1"}, {"token", "t1"}};
const std::map<std::string, std::string> kPartnerSlider{
    {"aliyunToken", "t1"}, {"sig", "s1"}, {"aliyunSessionId", "i1"}, {"scene", "nc_login"}};

TEST_F(AccountFlowTest, SliderControlHoldsBothLoginsUntilTheSliderFieldsArrive) {
    ASSERT_EQ(
        json(control("/__dev/slider", Json{{"zv_id", "m000000001"}, {"required", true}}))["ok"],
        true);
    struct Case {
        const char* name;
        Json extra;
        const char* s;
        const char* m;
    };
    // The rows build on each other. The first two must leave the requirement standing, the third
    // meets and clears it, and the fourth passes without slider fields only because of the third.
    // An empty field counts as missing even when the other three are filled.
    const Case own[] = {
        {"no slider fields", Json::object(), "-2", "请完成滑动验证"},
        {"an empty slider field",
         Json{{"scene", "nc_login_h5"}, {"sig", ""}, {"sessionId", "i"}, {"token", "t"}}, "-2",
         "请完成滑动验证"},
        {"slider fields", kOwnSlider, "1", "success"},
        {"requirement cleared by the success", Json::object(), "1", "success"},
    };
    for (const Case& c : own) {
        SCOPED_TRACE(c.name);
        Json r = ownLogin("M000000001", kAliceOwnDigest, c.extra);
        EXPECT_EQ(r["s"], c.s);
        EXPECT_EQ(r["m"], c.m);
    }

    // The control takes the partner name in capitals although the login below sends "alice_p", so
    // the two have to be matched without regard to case.
    ASSERT_EQ(json(control("/__dev/slider", Json{{"partner_userName", "ALICE_P"}}))["ok"], true);
    Json first = partnerLogin();
    EXPECT_EQ(first["code"], "0");
    EXPECT_EQ(first["msg"], "请先验证滑动码");
    EXPECT_EQ(partnerLogin()["msg"], "请先验证滑动码") << "still required until the fields arrive";
    Json withSlider = partnerLogin(kPartnerSlider);
    EXPECT_EQ(withSlider["code"], "1");
    EXPECT_FALSE(withSlider["data"].value("token", "").empty());
    // The success just before cleared the requirement, so a plain login is enough again.
    EXPECT_EQ(partnerLogin()["code"], "1");
}

TEST_F(AccountFlowTest, WrongPasswordsInARowMakeTheSliderRequired) {
    Json seed = smallSeed();
    // With a limit of 2, the two wrong passwords below are accepted as ordinary failures, and the
    // third attempt is held for the slider even though its password is right.
    seed["settings"]["slider_after_failures"] = 2;
    startWith(seed);
    EXPECT_EQ(ownLogin("M000000001", md5hex("wrong"))["m"], "账号或密码错误");
    EXPECT_EQ(ownLogin("M000000001", md5hex("wrong"))["m"], "账号或密码错误");
    EXPECT_EQ(ownLogin("M000000001", kAliceOwnDigest)["s"], "-2");
    // The failures came through the own login alone, yet the partner login of the same account is
    // held too.
    EXPECT_EQ(partnerLogin()["msg"], "请先验证滑动码");
    EXPECT_EQ(ownLogin("M000000001", kAliceOwnDigest, kOwnSlider)["s"], "1");
    EXPECT_EQ(ownLogin("M000000001", md5hex("wrong"))["m"], "账号或密码错误")
        << "the count starts again after a success";
    // One failure since the last success is below the limit of 2, so no slider is asked for.
    EXPECT_EQ(ownLogin("M000000001", kAliceOwnDigest)["s"], "1");
}

TEST_F(AccountFlowTest, FreezeSendsTheFrameClosesSocketsAndRefusesLogins) {
    const std::string token = ownLogin("M000000001", kAliceOwnDigest)["d"].value("token", "");
    ASSERT_FALSE(token.empty());
    // The socket has to be open before the freeze, since the test waits for what the freeze sends
    // to a live connection.
    WsClient ws(server_->port(), "/ws/v3?token=" + token);
    ASSERT_EQ(ws.status(), 101);
    ASSERT_EQ(json(control("/__dev/freeze", Json{{"user_id", "10000001"}, {"frozen", true}}))["ok"],
              true);
    // The order is part of the check: the notice comes first and the close after it, so a client
    // can learn the reason before it loses the connection.
    WsEvent frame = ws.next();
    ASSERT_EQ(frame.kind, WsEvent::Kind::Frame);
    Json f = Json::parse(frame.text);
    EXPECT_EQ(f["p"], "server_noti");
    EXPECT_EQ(f["api"], "user_freeze");
    WsEvent closed = ws.next();
    ASSERT_EQ(closed.kind, WsEvent::Kind::Closed);
    EXPECT_EQ(closed.closeCode, 4001);

    // Freezing ends the existing session as well, so the token from before answers 401 rather than
    // a refusal text.
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, token).status, 401);
    EXPECT_EQ(ownLogin("M000000001", kAliceOwnDigest)["m"], "该账号被冻结");
    EXPECT_EQ(partnerLogin()["msg"], "该账号被冻结");

    control("/__dev/freeze", Json{{"user_id", "10000001"}, {"frozen", false}});
    // Lifting the freeze brings the login back with the same password; nothing but the frozen
    // state had changed.
    EXPECT_EQ(ownLogin("M000000001", kAliceOwnDigest)["s"], "1");
}

TEST_F(AccountFlowTest, PasswordChangeChecksTheOldDigestAndItsBasis) {
    // Two sessions of one account that differ only in how the number was typed. Both logins
    // succeed with the digest made from the capital form, and the second one leaves the first
    // session alive.
    const std::string typedUpper = ownLogin("M000000001", kAliceOwnDigest)["d"].value("token", "");
    const std::string typedLower = ownLogin("m000000001", kAliceOwnDigest)["d"].value("token", "");
    ASSERT_FALSE(typedUpper.empty());
    ASSERT_FALSE(typedLower.empty());
    EXPECT_EQ(call("/api/srvc/v1/passwordStatusGet", Json::object(), typedUpper)["d"],
              (Json{{"pwd_status", "1"}, {"user_id", "10000001"}}));
    // Status "0" stands for an account that has no password yet; the end of this test sets its
    // first one.
    EXPECT_EQ(call("/api/srvc/v1/passwordStatusGet", Json::object(),
                   sessionFor("10000003"))["d"]["pwd_status"],
              "0");

    struct Case {
        const char* name;
        std::string token, pwdOld, pwdNew;
        const char* s;
        const char* m;
    };
    // Order matters: the three refusals must leave the password alone, or the last row's old
    // digest would no longer fit. The first and last rows send the same two digests and differ
    // only in the session, so that refusal comes from the way the number was typed at login.
    const Case cases[] = {
        {"typed lower case: digests cannot match the login", typedLower, kAliceOwnDigest,
         kNewDigest, "-1", "pwdDigestBasis"},
        {"wrong old password", typedUpper, md5hex("M000000001nope"), kNewDigest, "-1",
         "原密码错误"},
        {"new digest not a digest", typedUpper, kAliceOwnDigest, "newpass1", "-1", "badRequest"},
        {"right", typedUpper, kAliceOwnDigest, kNewDigest, "1", "success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = call("/api/srvc/v1/pwdUpdate", Json{{"pwd_new", c.pwdNew}, {"pwd_old", c.pwdOld}},
                      c.token);
        EXPECT_EQ(r["s"], c.s);
        EXPECT_EQ(r["m"], c.m);
    }
    // The changing session stays; the other one is ended.
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, typedUpper).status, 200);
    // This session belongs to the same account but did not make the change.
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, typedLower).status, 401);
    EXPECT_EQ(ownLogin("M000000001", kAliceOwnDigest)["m"], "账号或密码错误");
    EXPECT_EQ(ownLogin("M000000001", kNewDigest)["s"], "1");

    // Without a password the old digest is empty and the first one is set.
    const std::string carol = sessionFor("10000003");
    // The new digest is again the md5 of number and password together, with the number in
    // capitals, so the login below can use it at once.
    EXPECT_EQ(call("/api/srvc/v1/pwdUpdate",
                   Json{{"pwd_new", md5hex("M000000003secret")}, {"pwd_old", ""}}, carol)["s"],
              "1");
    EXPECT_EQ(ownLogin("M000000003", md5hex("M000000003secret"))["s"], "1");
}

TEST_F(AccountFlowTest, IdentityThenForcedResetWithAOneTimeToken) {
    Json seed = smallSeed();
    seed["settings"]["identity_salt"] = "qwertyuiop_asd";
    startWith(seed);
    // Opened ahead of the reset to show at the end that a forced reset closes sessions that
    // existed before it.
    const std::string before = sessionFor("10000001");
    struct Case {
        const char* name;
        std::string username, password, random;
        const char* s;
    };
    // The random field carries the salt in base64, and the password is hashed with that salt. The
    // first row keeps the right password but sends a salt that is not the one in the settings, so
    // a correct hash alone is not enough. The last row shows that the partner name is matched
    // without regard to case.
    const Case cases[] = {
        {"salt other than the setting", "alice_p", kIdentityPassword,
         base64Encode("zzzzzzzzzz_zzz"), "-1"},
        {"wrong password", "alice_p", md5hex("nope"), kIdentityRandom, "-1"},
        {"unknown partner", "bob_p", kIdentityPassword, kIdentityRandom, "-1"},
        {"name in capitals", "Alice_P", kIdentityPassword, kIdentityRandom, "1"},
    };
    std::string vToken;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = call("/api/srvc/v1/platform/identity", Json{{"username", c.username},
                                                             {"password", c.password},
                                                             {"random", c.random},
                                                             {"req_url", "https://example.test"}});
        EXPECT_EQ(r["s"], c.s);
        // Turning c.s into a std::string compares the characters; comparing the two pointers would
        // not.
        if (std::string(c.s) == "1") {
            EXPECT_EQ(r["d"]["zv_id"], "M000000001");
            vToken = r["d"].value("v_token", "");
        } else {
            // The three refusals share one text, so the answer does not tell whether the salt, the
            // password or the name was wrong.
            EXPECT_EQ(r["m"], "账号或密码错误");
        }
    }
    // Also stops the test when no row succeeded, because vToken is then still empty.
    ASSERT_EQ(vToken.size(), 32u);
    Json reset = call("/api/srvc/v1/platform/pwdResetForce",
                      Json{{"pwd_new", kNewDigest}, {"v_token", vToken}});
    EXPECT_EQ(reset["s"], "1");
    // The same request a second time fails, since the first use spent the token.
    EXPECT_EQ(call("/api/srvc/v1/platform/pwdResetForce",
                   Json{{"pwd_new", kNewDigest}, {"v_token", vToken}})["m"],
              "v_token无效");
    // The reset was made without any session of the account, and the one from before is ended.
    EXPECT_EQ(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, before).status, 401);
    EXPECT_EQ(ownLogin("M000000001", kNewDigest)["s"], "1");
}

TEST_F(AccountFlowTest, TenantNameComesFromTheSeed) {
    // No session token is passed, so the name can be had before a login.
    EXPECT_EQ(call("/api/srvc/v1/platform/getOpName", Json::object())["d"]["tenantName"],
              "测试租户");
}

TEST_F(AccountFlowTest, SeedRefusesMalformedSaltSettings) {
    struct Case {
        const char* key;
        Json value;
    };
    // The salt used above has ten letters, an underscore and three more. The second and third
    // values have the same 14 characters in length but no underscore, or one too many, so a check
    // of the length alone would let them pass.
    const Case cases[] = {{"identity_salt", "short_salt"},
                          {"identity_salt", "qwertyuiopasdf"},
                          {"identity_salt", "qwer_yuiop_asd"},
                          {"partner_salt_word", "abc"},
                          {"slider_after_failures", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Json seed = smallSeed();
        seed["settings"][c.key] = c.value;
        // Loading needs no running host: a bare State takes the seed and gives back an error text,
        // or nothing when it accepts.
        State st;
        auto error = st.load(seed);
        ASSERT_TRUE(error);
        // The message has to carry the full path of the setting, so that whoever edits a seed can
        // find the bad entry.
        EXPECT_NE(error->find(std::string("seed.settings.") + c.key), std::string::npos) << *error;
    }
}

}  // namespace
}  // namespace devhost::testing
