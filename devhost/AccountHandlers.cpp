// Sign-in, profile, limits, sign-out and the partner-platform calls.
#include "devhost/Service.h"
#include "devhost/Util.h"

#include <regex>

namespace devhost {

namespace {
// Milliseconds added to st.now() when partnerLogin issues a token, so it lives one minute;
// partnerSession refuses it from the moment now equals the expiry.
constexpr int64_t kPartnerTokenTtlMs = 60000;

// The slider check's answer: any non-empty values are accepted (the check
// vendor's own verification is outside this host).
bool hasSliderFields(const Call& c, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (c.param(k).empty()) return false;
    return true;
}

Reply loginKeyGet(Call& c) {
    // The key is bound to the upper-cased account text, and login upper-cases its own zvid before
    // comparing, so "m01" and "M01" can share a key.
    std::string key = randomHex32();
    // A key is handed out for any account text, so the call cannot probe which
    // accounts exist; the refusal comes at login.
    c.st.loginKeys[key] =
        OneTimeValue{asciiUpper(c.param("zvid")), c.st.now() + c.st.settings.loginKeyTtlMs, false};
    return c.ok(Json{{"key", key}});
}

// The checks run in a fixed order: key, frozen account, slider, then password hash. The expected
// hash is the md5 of the stored digest followed by the key, so each answer is good for one key
// only.
Reply login(Call& c) {
    const std::string zvid = c.param("zvid"), key = c.param("key"),
                      hash = asciiLower(c.param("hash"));
    auto k = c.st.loginKeys.find(key);
    // Worked out before the next statement marks the key used; the other way round, every login
    // would be refused.
    bool keyGood = k != c.st.loginKeys.end() && !k->second.used && k->second.expires > c.st.now() &&
                   k->second.owner == asciiUpper(zvid);
    if (k != c.st.loginKeys.end()) k->second.used = true;  // consumed whatever follows
    if (!keyGood) return c.refuse("登录密钥已失效");
    User* u = c.st.userByAccount(zvid);
    if (u && u->frozen) return c.refuse("该账号被冻结");
    // The key is already spent at this point, so after solving the slider the client must fetch a
    // new one before it tries again.
    if (u && u->sliderRequired && !hasSliderFields(c, {"sig", "sessionId", "token"}))
        return refuseReply("请完成滑动验证", c.rid, c.t, "-2");  // the client shows the slider
    // An unknown account, one without a digest and a wrong hash all get the same text; only a
    // known user has the failure counted.
    if (!u || !u->digest || hash != md5hex(*u->digest + key)) {
        if (u) c.st.loginFailed(*u);
        return c.refuse("账号或密码错误");
    }
    u->sliderRequired = false;
    u->failedLogins = 0;
    Session& s = c.st.createSession(u->user_id, zvid);
    return c.ok(Json{{"token", s.token}});
}

Reply accountGet(Call& c) {
    const User& u = *c.user;
    return c.ok(Json{{"user_id", u.user_id},
                     {"zv_id", u.zv_id},
                     {"user_name", u.user_name},
                     {"user_sex", u.user_sex},
                     {"user_area", u.user_area},
                     {"note", u.note},
                     {"user_image", u.user_image},
                     {"op", ""},
                     {"mode", ""}});
}

Reply config(Call& c) {
    return c.ok(c.st.settings.limits);
}

Reply logout(Call& c) {
    // The body's token is revoked only when it belongs to the caller.
    Session* target = c.st.liveSession(c.param("token"));
    // An empty, dead or foreign token falls back to the caller's own session, so the call still
    // signs someone out: the caller.
    if (!target || target->user_id != c.session->user_id) target = c.session;
    c.st.revoke(*target, 4000, "logout");
    return c.ok(Json::object());
}

Reply partnerLogin(Call& c) {
    const std::string name = c.param("userName");
    auto salt = base64Decode(c.param("random"));
    // The decoded salt has nine lower-case letters, an underscore and one or two digits, such as
    // "abcdefghi_42".
    static const std::regex saltForm("^[a-z]{9}_[0-9]{1,2}$");
    if (!salt || !std::regex_match(*salt, saltForm)) return partnerRefuse("账号或密码错误");
    const std::string& word = c.st.settings.partnerSaltWord;
    // The form check above guarantees the underscore, so this compares the nine letters before it
    // with the configured word; an empty word lets any letters through.
    if (!word.empty() && salt->compare(0, salt->find('_'), word) != 0)
        return partnerRefuse("账号或密码错误");
    User* u = c.st.userByPartnerName(name);
    // This exact text makes the client show the partner slider.
    if (u && u->sliderRequired && !hasSliderFields(c, {"aliyunToken", "sig", "aliyunSessionId"}))
        return partnerRefuse("请先验证滑动码");
    if (!u || u->partnerDigest.empty() ||
        asciiLower(c.param("password")) != md5hex(u->partnerDigest + *salt)) {
        if (u) c.st.loginFailed(*u);
        return partnerRefuse("账号或密码错误");
    }
    // Told only after the password has matched, unlike login, which answers for a frozen account
    // before it looks at the hash.
    if (u->frozen) return partnerRefuse("该账号被冻结");
    u->sliderRequired = false;
    u->failedLogins = 0;
    std::string token = randomHex32();
    c.st.partnerTokens[token] = OneTimeValue{u->user_id, c.st.now() + kPartnerTokenTtlMs, false};
    return partnerOk(Json{{"token", token}});
}

Reply partnerSession(Call& c) {
    auto it = c.st.partnerTokens.find(c.req.header("x-token"));
    // The end test must come first, since the later ones read through the iterator. The owner is
    // looked up again because the session below is created for that user.
    if (it == c.st.partnerTokens.end() || it->second.used || it->second.expires <= c.st.now() ||
        !c.st.userById(it->second.owner))
        return partnerRefuse("token无效");  // HTTP 200: a non-2xx GET would sign the client out
    // Set only once all checks have passed; a second call with the same token is then refused.
    it->second.used = true;
    Session& s = c.st.createSession(it->second.owner, std::nullopt);
    return partnerOk(Json{{"d", Json{{"token", s.token}}}});
}
}  // namespace

// The first Route field is false for just the two handlers that dereference c.user or c.session,
// accountGet and logout; the others here work without either.
void addAccountRoutes(RouteTable& routes) {
    routes[{"GET", "/api/srvc/v1/loginkeyget"}] =
        Route{true, BodyKind::Query, true, true, loginKeyGet};
    routes[{"POST", "/api/srvc/v2/login"}] = Route{true, BodyKind::Wrapped, true, true, login};
    routes[{"POST", "/api/srvc/v1/accountGet"}] =
        Route{false, BodyKind::Wrapped, true, true, accountGet};
    routes[{"POST", "/api/app/v1/config"}] = Route{true, BodyKind::Wrapped, true, true, config};
    routes[{"POST", "/api/srvc/v1/userLogout"}] =
        Route{false, BodyKind::Wrapped, true, true, logout};
    routes[{"POST", "/v1/users/login"}] = Route{true, BodyKind::Form, false, true, partnerLogin};
    routes[{"GET", "/v1/users/vantrelLogin"}] =
        Route{true, BodyKind::None, false, true, partnerSession};
}

}  // namespace devhost
