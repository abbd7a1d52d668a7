// The partner applet's side of the host: the tenant configuration text, the
// applet login and its tokens, the test page both web engines use, the logo,
// and the privacy switches of the own account.
#include "devhost/ChatFixture.h"

#include <fstream>
#include <sstream>

namespace devhost::testing {
namespace applets_test {

// The chat seed with the tenant and applet settings of its own.
Json appletSeed() {
    Json seed = chatSeed();
    seed["settings"]["tenant"] = Json{{"name", "彩虹租户"},
                                      {"logoMobile", "/static/logo.png"},
                                      {"logoPc", "/static/logo-pc.png"}};
    // The expiry test counts with these 60000 ms, advancing 59000 and then 1000, so the two have
    // to change together.
    seed["settings"]["applet"] = Json{{"path", "/__applet/index.html"}, {"token_ttl_ms", 60000}};
    return seed;
}

class AppletsTest : public ChatTest {
  protected:
    // The host must be running with the applet seed before sessionFor is called, because the
    // sessions are the host's own.
    void SetUp() override {
        startWith(appletSeed());
        for (const char* id : {kAlice, kBob, kCarol}) tokensFor_[id] = sessionFor(id);
    }

    // Sends a call in the name of a user. Refusals also come with HTTP status 200 and show only in
    // "s" and "m", so any other status fails the test here. A user missing from tokensFor_ gets an
    // empty token, since operator[] adds one.
    Json as(const std::string& userId, const std::string& path, const Json& params) {
        HttpResult r = post(path, Json{{"d", params}}, tokensFor_[userId]);
        EXPECT_EQ(r.status, 200) << path << " " << r.body;
        return json(r);
    }

    // An applet token for the user, or "" when the login was refused.
    std::string appletToken(const std::string& userId, const std::string& zvid) {
        Json r = as(userId, "/api/srvc/v1/thirdLogin",
                    Json{{"zvid", zvid}, {"domain", "127.0.0.1:1"}, {"sourceid", "2"}});
        // An accepted login without a "Token" gives "" as well, so callers that need a token have
        // to check that it is not empty.
        return r["s"] == "1" ? r["d"].value("Token", "") : "";
    }

    // The page's token check, as the page's script asks it.
    Json check(const std::string& token) {
        // The request carries no session; the applet token in the query is all the host has to go
        // by.
        HttpResult r = client().send("GET", "/__applet/api/check?token=" + token);
        EXPECT_EQ(r.status, 200) << r.body;
        return json(r);
    }

    HttpResult get(const std::string& target, const std::map<std::string, std::string>& h = {}) {
        return client().send("GET", target, "", h);
    }

    // Moves the host's clock instead of waiting. A failed ASSERT in a helper leaves only the
    // helper, so the calling test would go on with the clock unmoved.
    void advance(int64_t ms) {
        ASSERT_EQ(json(control("/__dev/clock", Json{{"advance_ms", ms}}))["ok"], true);
    }

    // Session tokens by user id. SetUp fills in three users; a test that needs another one adds it
    // after starting the host.
    std::map<std::string, std::string> tokensFor_;
};

TEST_F(AppletsTest, TenantConfigIsTheTextOfTheSeedsTenantAndAFaultCanRefuseIt) {
    // The client's GET sends its API headers and, signed in or not, no token is needed.
    HttpResult r = get("/v1/management/tenant/getTenantConfig", {{"random", kRandom}});
    ASSERT_EQ(r.status, 200);
    // With exceptions off, a body that is not JSON gives a discarded value, which the next check
    // reports together with the body.
    Json body = Json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << r.body;
    EXPECT_EQ(body, Json::parse(R"({"code":"1","msg":"success","data":{
        "logoMobile":"/static/logo.png","logoPc":"/static/logo-pc.png","tenantName":"彩虹租户"}})"));

    // A fault pairs a pattern for the request with what the host should do, here a ready reply. It
    // stands in for a refusal that the seed alone does not produce.
    const Json refusal{{"match", {{"path", "/v1/management/tenant/getTenantConfig"}}},
                       {"action", {{"reply", {{"code", "0"}, {"msg", "租户不存在"}}}}}};
    ASSERT_EQ(json(control("/__dev/fault", refusal))["ok"], true);
    EXPECT_EQ(json(get("/v1/management/tenant/getTenantConfig", {{"random", kRandom}}))["code"],
              "0");
    // One use only: the next fetch succeeds again.
    EXPECT_EQ(json(get("/v1/management/tenant/getTenantConfig", {{"random", kRandom}}))["code"],
              "1");
}

TEST_F(AppletsTest, TheAppletLoginIsOnlyForTheCallersOwnAccount) {
    struct Row {
        const char* name;
        Json d;
        bool accepted;
    };
    // The number may differ from the account's own in case only. A foreign, an unknown, an empty
    // and a missing number get the same refusal, so the answer does not reveal whether an account
    // exists.
    const Row rows[] = {
        {"own number",
         {{"zvid", "M000000001"}, {"domain", "127.0.0.1:9"}, {"sourceid", "2"}},
         true},
        {"own number, lower case", {{"zvid", "m000000001"}, {"sourceid", "2"}}, true},
        {"another account", {{"zvid", "M000000002"}, {"sourceid", "2"}}, false},
        {"an empty number", {{"zvid", ""}, {"sourceid", "2"}}, false},
        {"no number", {{"domain", "127.0.0.1:9"}, {"sourceid", "2"}}, false},
        {"an unknown number", {{"zvid", "M999999999"}, {"sourceid", "2"}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json r = as(kAlice, "/api/srvc/v1/thirdLogin", row.d);
        if (row.accepted) {
            ASSERT_EQ(r["s"], "1") << r.dump();
            // Capital "T", as the client reads it.
            const std::string token = r["d"].value("Token", "");
            EXPECT_EQ(token.size(), 32u);
            EXPECT_FALSE(r["d"].contains("token"));
            // The token leads back to the account, with the number in capitals even when the login
            // sent it in lower case.
            EXPECT_EQ(check(token),
                      (Json{{"state", "valid"}, {"user_name", "Alice"}, {"zv_id", "M000000001"}}));
        } else {
            EXPECT_EQ(r["s"], "-1");
            EXPECT_EQ(r["m"], "zvid不匹配");
            // The contains call comes first because operator[] on a non-const object would add a
            // null "d" to the answer.
            EXPECT_FALSE(r.contains("d") && r["d"].contains("Token"));
        }
    }
    // Without a session there is no applet login at all.
    HttpResult anonymous =
        post("/api/srvc/v1/thirdLogin", Json{{"d", {{"zvid", "M000000001"}, {"sourceid", "2"}}}});
    EXPECT_EQ(anonymous.status, 401);

    // The login says where it comes from: another source is the client's mistake.
    auto violations = [&] { return json(get("/__dev/violations"))["violations"]; };
    // The rows above include refused logins, but each sent source "2", so nothing is recorded. A
    // refusal by itself is no violation.
    EXPECT_EQ(violations(), Json::array());
    EXPECT_FALSE(appletToken(kAlice, "M000000001").empty());
    EXPECT_EQ(violations(), Json::array());
    Json other =
        as(kAlice, "/api/srvc/v1/thirdLogin", Json{{"zvid", "M000000001"}, {"sourceid", "1"}});
    // A wrong source does not stop the login; it is only noted in the list of violations.
    EXPECT_EQ(other["s"], "1");
    EXPECT_EQ(violations(), Json::array({"thirdLogin without \"sourceid\" \"2\""}));
}

TEST_F(AppletsTest, AnAppletTokenLastsItsTimeAndTheControlEndsItEarly) {
    const std::string alice = appletToken(kAlice, "M000000001");
    ASSERT_FALSE(alice.empty());
    // The lifetime is 60000 ms. At 59000 the token still counts, and the further 1000 bring it
    // exactly to the limit, where it has already expired.
    advance(59000);
    EXPECT_EQ(check(alice)["state"], "valid");
    advance(1000);
    EXPECT_EQ(check(alice)["state"], "expired");

    // The control: one user's tokens, then everyone's.
    const std::string a2 = appletToken(kAlice, "M000000001"), b = appletToken(kBob, "M000000002"),
                      c = appletToken(kCarol, "M000000003");
    // The count covers only tokens that this call ended. Alice's first one had run out by the
    // clock before, so the answer is 1 and not 2.
    EXPECT_EQ(json(control("/__dev/applet/expire", Json{{"user_id", kAlice}}))["tokens"], 1);
    EXPECT_EQ(check(a2)["state"], "expired");
    EXPECT_EQ(check(b)["state"], "valid");
    // Without a user id the call covers everyone. Alice's tokens are already expired, which leaves
    // Bob's and Carol's.
    EXPECT_EQ(json(control("/__dev/applet/expire", Json::object()))["tokens"], 2);
    EXPECT_EQ(check(b)["state"], "expired");
    EXPECT_EQ(check(c)["state"], "expired");
    // An id that matches nobody is an error; it must not be taken for a missing id, which would
    // end everyone's tokens.
    Json unknown = json(control("/__dev/applet/expire", Json{{"user_id", "10000099"}}));
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_EQ(unknown["error"], "unknown user");

    // A token the host never gave, none at all, or a session token: unknown.
    for (const std::string& t :
         {std::string("0123456789abcdef0123456789abcdef"), std::string(), tokensFor_[kAlice]}) {
        SCOPED_TRACE(t);
        // "expired" is kept for tokens the host once gave out, "unknown" for the rest. A session
        // token is in use elsewhere but is not an applet token.
        EXPECT_EQ(check(t)["state"], "unknown");
    }
    // A fresh login after the expiry works again.
    EXPECT_EQ(check(appletToken(kAlice, "M000000001"))["state"], "valid");
}

TEST_F(AppletsTest, TheRequestLogNeverHoldsAnAppletToken) {
    const std::string token = appletToken(kAlice, "M000000001");
    // The check carries the token in its query string, which is where a log of request addresses
    // would pick it up.
    check(token);
    HttpResult log = client().send("GET", "/__dev/requests?path=/__applet/api/check");
    EXPECT_EQ(log.body.find(token), std::string::npos) << log.body;
    // Proves that the request was logged at all; with an empty log the check before this one would
    // pass for nothing.
    EXPECT_NE(log.body.find("/__applet/api/check"), std::string::npos);
}

// The directive block of a page for the deterministic engine.
Json directives(const std::string& html) {
    const std::string open = "<script type=\"application/x-pf-fake\">";
    const size_t a = html.find(open);
    // No block gives a null value, so the caller's is_object check fails instead of a parse.
    if (a == std::string::npos) return Json();
    // Searching from a skips the end tags of earlier scripts. If no end tag follows, the length
    // below becomes huge, substr takes the rest of the page, and the parse fails quietly.
    const size_t b = html.find("</script>", a);
    return Json::parse(html.substr(a + open.size(), b - a - open.size()), nullptr, false);
}

// The first action of a trigger.
Json firstAction(const Json& d, const std::string& trigger) {
    // Both levels are tested first because operator[] on a const object must not be used with a
    // missing key. The null returned here answers contains with false, but value() throws on it,
    // so a missing trigger can also end a test with an exception.
    if (!d.contains("triggers") || !d["triggers"].contains(trigger)) return Json();
    return d["triggers"][trigger].at(0);
}

TEST_F(AppletsTest, ThePageNamesEveryMessageAsAButtonAndAsATrigger) {
    HttpResult r = get("/__applet/index.html");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
    const std::string& html = r.body;
    const Json d = directives(html);
    ASSERT_TRUE(d.is_object()) << "no directive block";

    struct Row {
        const char* trigger;
        const char* label;
        const char* message;  // the script message the trigger posts
    };
    // Trigger and message differ in the last two rows: they post an ordinary share message whose
    // body is broken, to show how a receiver copes with it.
    const Row rows[] = {
        {"shareWebChangLongAssistantData", "分享注单", "shareWebChangLongAssistantData"},
        {"shareWebNoteData", "分享报表", "shareWebNoteData"},
        {"shareWebRecordData", "分享记录", "shareWebRecordData"},
        {"appTokenLogoutMiss", "令牌失效", "appTokenLogoutMiss"},
        {"notJson", "发送非JSON", "shareWebChangLongAssistantData"},
        {"jsonList", "发送JSON列表", "shareWebChangLongAssistantData"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trigger);
        // The whole tag is matched, so the button a person presses and the trigger the
        // deterministic engine runs are tied together by the same name.
        const std::string button = std::string("<button type=\"button\" data-trigger=\"") +
                                   row.trigger + "\">" + row.label + "</button>";
        EXPECT_NE(html.find(button), std::string::npos);
        EXPECT_EQ(firstAction(d, row.trigger).value("postMessage", ""), row.message);
    }

    // Share bodies are JSON texts: a slip, a report, a record; and the two broken ones.
    auto body = [&](const char* trigger) {
        // The body is a JSON text stored as a string inside the directive JSON, so it needs a
        // second parse. Exceptions are off because one of the bodies is broken on purpose.
        return Json::parse(firstAction(d, trigger).value("body", ""), nullptr, false);
    };
    const Json slip = body("shareWebChangLongAssistantData");
    ASSERT_TRUE(slip.is_object());
    EXPECT_EQ(slip["type"], 1);
    EXPECT_EQ(slip["betType"], 2);
    ASSERT_TRUE(slip["data"].is_array());
    // At least two bet lines are needed, or a "betDetail" with a single entry would match by
    // chance.
    ASSERT_GE(slip["data"].size(), 2u);
    // One display line per bet line, on the first line, as the slip reader takes it.
    EXPECT_EQ(slip["data"][0]["betDetail"].size(), slip["data"].size());
    for (const Json& line : slip["data"])
        for (const char* key : {"lotteryCode", "bettingNumber", "bettingCount", "bettingAmount",
                                "bettingUnit", "bettingIssue", "graduationCount"})
            EXPECT_TRUE(line[key].is_string()) << key;
    for (const char* trigger : {"shareWebNoteData", "shareWebRecordData"}) {
        const Json report = body(trigger);
        EXPECT_EQ(report["type"], 2) << trigger;
        EXPECT_TRUE(report["data"][0]["profit"].is_string()) << trigger;
    }
    // Discarded means that the text could not be parsed, as intended for this trigger.
    EXPECT_TRUE(body("notJson").is_discarded());
    // This one parses well but is a list where a share message has an object, so it reaches a
    // later check in the receiver.
    EXPECT_TRUE(body("jsonList").is_array());

    // Panels, a new window and the foreign origin.
    const std::string port = std::to_string(server_->port());
    EXPECT_TRUE(firstAction(d, "alert").contains("alert"));
    EXPECT_TRUE(firstAction(d, "confirm").contains("confirm"));
    EXPECT_TRUE(firstAction(d, "prompt").contains("prompt"));
    // The new window stays on the page's own origin. The foreign address reaches the same server
    // and port under another host name, which is enough to make it a different origin without a
    // second server.
    const std::string blank = "http://127.0.0.1:" + port + "/__applet/index.html?window=new",
                      foreign = "http://localhost:" + port + "/__applet/index.html";
    EXPECT_EQ(firstAction(d, "newWindow")["open"], blank);
    EXPECT_EQ(firstAction(d, "foreignOrigin")["navigate"], foreign);
    // The link in the markup must carry the same address as the directive, so both engines end up
    // on the same page.
    EXPECT_NE(html.find("<a data-trigger=\"newWindow\" target=\"_blank\" href=\"" + blank + "\">"),
              std::string::npos);
    EXPECT_NE(html.find("<a data-trigger=\"foreignOrigin\" href=\"" + foreign + "\">"),
              std::string::npos);
    for (const char* trigger : {"alert", "confirm", "prompt"})
        EXPECT_NE(html.find(std::string("data-trigger=\"") + trigger + "\""), std::string::npos);

    // What the real engine's script reads, checks and shows.
    for (const char* text : {"\"access_token\"", "\"referrer\"", "/__applet/api/check?token=",
                             "已登录 ", "未登录", "\"appTokenLogoutMiss\""})
        EXPECT_NE(html.find(text), std::string::npos) << text;
}

TEST_F(AppletsTest, ThePageReachedThroughLocalhostLinksBackToTheOtherLoopbackName) {
    const std::string port = std::to_string(server_->port());
    const Json d = directives(get("/__applet/index.html", {{"Host", "localhost:" + port}}).body);
    EXPECT_EQ(firstAction(d, "foreignOrigin")["navigate"],
              "http://127.0.0.1:" + port + "/__applet/index.html");
    // A forged Host header never reaches the page's addresses.
    const std::string forged =
        get("/__applet/index.html", {{"Host", "localhost\"><script>x()</script>:1"}}).body;
    // The header tries to close an attribute and open a script, so any part of it copied into the
    // page would show here.
    EXPECT_EQ(forged.find("x()"), std::string::npos);
    // The header claims port 1, but the address carries the port the server really listens on.
    EXPECT_EQ(firstAction(directives(forged), "foreignOrigin")["navigate"],
              "http://127.0.0.1:" + port + "/__applet/index.html");
}

TEST_F(AppletsTest, ThePagePathSettingServesThePageThereAndABadOneIsRefused) {
    Json seed = appletSeed();
    seed["settings"]["applet"]["path"] = "/__applet/m/home.html";
    startWith(seed);
    HttpResult r = get("/__applet/m/home.html");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(firstAction(directives(r.body), "foreignOrigin")["navigate"],
              "http://localhost:" + std::to_string(server_->port()) + "/__applet/m/home.html");
    // A path set in the seed is served in addition to the usual one, which stays reachable, while
    // other names under the folder still give 404.
    EXPECT_EQ(get("/__applet/index.html").status, 200);
    EXPECT_EQ(get("/__applet/other.html").status, 404);

    struct Row {
        const char* name;
        Json applet;
    };
    // Each row replaces the whole applet object, so the named fault is the only setting in it. The
    // "no time to live" row, for one, has no path that could be blamed.
    const Row rows[] = {
        {"a control path", {{"path", "/__dev/reset"}}},
        {"an API path", {{"path", "/api/srvc/v1/accountGet"}}},
        {"a query", {{"path", "/__applet/index.html?x=1"}}},
        {"no time to live", {{"token_ttl_ms", 0}}},
        {"not an object", "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json bad = appletSeed();
        bad["settings"]["applet"] = row.applet;
        State st;
        EXPECT_TRUE(st.load(bad).has_value());
    }
}

TEST_F(AppletsTest, TheLogoIsAPngOfItsOwn) {
    HttpResult r = get("/static/logo.png");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "image/png");
    // A PNG starts with 8 signature bytes and an IHDR chunk of 25: 4 for the length, 4 for the
    // type, 13 of data and 4 for the checksum. More than 33 bytes means that something follows,
    // and the reads below stay inside the body.
    ASSERT_GT(r.body.size(), 33u);
    EXPECT_EQ(r.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The first chunk's type comes after the 8 signature bytes and the 4 length bytes, so it
    // starts at 12 and its data at 16.
    EXPECT_EQ(r.body.substr(12, 4), "IHDR");
    auto big32 = [&](size_t at) {
        uint32_t v = 0;
        // PNG numbers have the highest byte first. The cast keeps bytes from 0x80 up positive: the
        // width of 200 is 00 00 00 C8, and a signed C8 would fill the upper bits with ones.
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(r.body[at + i]);
        return v;
    };
    EXPECT_EQ(big32(16), 200u);  // width
    EXPECT_EQ(big32(20), 40u);   // height
    // The closing chunk has no data, so its type and checksum are the last 8 bytes.
    EXPECT_EQ(r.body.substr(r.body.size() - 8, 4), "IEND");
}

// ---- the privacy switches ----

TEST_F(AppletsTest, PrivacyRoundTripsAndKeepsTheSwitchesNotSent) {
    Json before = as(kCarol, "/api/srvc/v1/privateGet", Json::object());
    ASSERT_EQ(before["s"], "1");
    // The starting values are checked first, because the later "1" results mean "kept" only if the
    // switches stood at "1" before.
    for (const char* flag : kPrivacyFlags) EXPECT_EQ(before["d"][flag], "1") << flag;
    EXPECT_EQ(before["d"]["user_id"], kCarol);

    // Three switches are sent and the others left out; leaving one out has to mean keeping it, not
    // clearing it.
    ASSERT_EQ(as(kCarol, "/api/srvc/v1/privateUpdate",
                 Json{{"is_allow_find_by_id", "0"},
                      {"is_allow_find_by_group", "0"},
                      {"is_allow_transfer", "0"}})["s"],
              "1");
    Json after = as(kCarol, "/api/srvc/v1/privateGet", Json::object())["d"];
    EXPECT_EQ(after["is_allow_find_by_id"], "0");
    EXPECT_EQ(after["is_allow_find_by_group"], "0");
    EXPECT_EQ(after["is_allow_transfer"], "0");
    EXPECT_EQ(after["is_allow_red"], "1");
    EXPECT_EQ(after["is_manual_validate"], "1");
    EXPECT_EQ(after["is_allow_invite_to_group"], "1");

    // At once where others look: Bob, no friend of hers, cannot find her by number.
    EXPECT_EQ(as(kBob, "/api/srvc/v1/userDetailGetByM", Json{{"zv_id", "M000000003"}})["m"],
              "privacy");
    // Sends one switch alone, and the lookup after it works again, so the change takes effect
    // without a new login on either side.
    ASSERT_EQ(as(kCarol, "/api/srvc/v1/privateUpdate", Json{{"is_allow_find_by_id", "1"}})["s"],
              "1");
    EXPECT_EQ(as(kBob, "/api/srvc/v1/userDetailGetByM", Json{{"zv_id", "M000000003"}})["s"], "1");
}

TEST_F(AppletsTest, APrivacyUpdateWithABadFlagChangesNothing) {
    struct Row {
        const char* name;
        Json value;
    };
    // Only the strings "0" and "1" are flags. The number 1 and true are refused although they look
    // like "on", and so are an empty string and null.
    const Row rows[] = {
        {"2", "2"}, {"empty", ""}, {"a number", 1}, {"true", true}, {"null", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A good flag travels with the bad one. If the host stored flags one by one,
        // "is_allow_red" could already be "0" when the refusal comes.
        Json r = as(kCarol, "/api/srvc/v1/privateUpdate",
                    Json{{"is_allow_red", "0"}, {"is_manual_validate", row.value}});
        EXPECT_EQ(r["s"], "-1");
        EXPECT_EQ(r["m"], "badFlag");
        Json now = as(kCarol, "/api/srvc/v1/privateGet", Json::object())["d"];
        // Holds for each row in turn, since no refused update may leave a trace for the next.
        EXPECT_EQ(now["is_allow_red"], "1");
        EXPECT_EQ(now["is_manual_validate"], "1");
    }
}

#ifdef DEVHOST_DEFAULT_SEED
// The shipped seed: Dave's tenant card, his applet login and his switches.
TEST_F(AppletsTest, TheDefaultSeedOffersDaveTheTenantCardAndTheApplet) {
    // If the seed cannot be opened the text stays empty, and the parse below throws, which fails
    // the test at once.
    std::ifstream in(DEVHOST_DEFAULT_SEED);
    std::stringstream text;
    text << in.rdbuf();
    // Replaces the host that SetUp started with one running the shipped seed, so the session for
    // Dave has to be taken afterwards.
    startWith(Json::parse(text.str()), true, shippedSeedFolder());
    tokensFor_[kDave] = sessionFor(kDave);

    Json tenant = json(get("/v1/management/tenant/getTenantConfig", {{"random", kRandom}}));
    ASSERT_EQ(tenant["code"], "1");
    const std::string logoPath = tenant["data"]["logoMobile"];
    EXPECT_EQ(logoPath, "/static/logo.png");
    // Fetches the logo by the path the configuration gave, as a client would, so the two cannot
    // drift apart unnoticed.
    EXPECT_EQ(get(logoPath).header("content-type"), "image/png");

    const std::string token = appletToken(kDave, "M000000004");
    EXPECT_EQ(check(token)["user_name"], "Dave");
    Json privacy = as(kDave, "/api/srvc/v1/privateGet", Json::object())["d"];
    for (const char* flag : kPrivacyFlags) EXPECT_EQ(privacy[flag], "1") << flag;
    // The avatars the Me tab and the friend lists show.
    for (const char* owner : {"10000004", "10000005", "10000006"}) {
        // The file key is empty, so owner and type have to be enough to find the avatar.
        HttpResult a =
            get(std::string("/api/file/v2/get?owner=") + owner + "&type=user_avatar&file_key=");
        EXPECT_EQ(a.status, 200) << owner;
    }
}
#endif

}  // namespace applets_test
}  // namespace devhost::testing
