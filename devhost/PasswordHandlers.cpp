// The account's password calls: status, change, the partner identity check
// and the forced reset it unlocks; and the tenant name.
#include "devhost/Service.h"
#include "devhost/Util.h"

#include <regex>

namespace devhost {

namespace {
constexpr int64_t kIdentityTokenTtlMs = 10 * 60 * 1000;

bool isDigest(const std::string& s) {
    static const std::regex hex32("^[0-9a-f]{32}$");
    return std::regex_match(s, hex32);
}

Reply opName(Call& c) {
    return c.ok(Json{{"tenantName", c.st.settings.tenantName}});
}

Reply passwordStatus(Call& c) {
    return c.ok(Json{{"pwd_status", c.user->digest ? "1" : "0"}, {"user_id", c.user->user_id}});
}

Reply passwordUpdate(Call& c) {
    User& u = *c.user;
    // The client hashes with the account text typed at its last own login;
    // only the canonical upper-case form matches the login digest, so a
    // change made on another basis would store a password that can never
    // sign in. Refuse it rather than lock the user out.
    const std::string basis = c.session->typedZvid.value_or(u.zv_id);
    if (basis != u.zv_id) {
        c.st.violation("pwdUpdate: digest basis \"" + basis + "\" is not the account " + u.zv_id);
        return c.refuse("pwdDigestBasis");
    }
    const std::string fresh = asciiLower(c.param("pwd_new")), old = asciiLower(c.param("pwd_old"));
    if (!isDigest(fresh)) return c.refuse("badRequest");
    if (u.digest && old != *u.digest) return c.refuse("原密码错误");
    u.digest = fresh;
    for (auto& [token, s] : c.st.sessions)
        if (s.user_id == u.user_id && !s.revoked && &s != c.session && !s.puppet)
            c.st.revoke(s, 4001, "password changed");
    return c.ok(Json::object());
}

Reply identity(Call& c) {
    User* u = c.st.userByPartnerName(c.param("username"));
    auto salt = base64Decode(c.param("random"));
    const std::string& want = c.st.settings.identitySalt;
    const bool saltGood = salt && !salt->empty() && (want.empty() || *salt == want);
    if (!u || u->partnerDigest.empty() || !saltGood ||
        asciiLower(c.param("password")) != md5hex(u->partnerDigest + *salt))
        return c.refuse("账号或密码错误");
    std::string token = randomHex32();
    c.st.identityTokens[token] = OneTimeValue{u->user_id, c.st.now() + kIdentityTokenTtlMs, false};
    return c.ok(Json{{"zv_id", u->zv_id}, {"v_token", token}});
}

Reply resetForce(Call& c) {
    auto it = c.st.identityTokens.find(c.param("v_token"));
    if (it == c.st.identityTokens.end() || it->second.used || it->second.expires <= c.st.now())
        return c.refuse("v_token无效");
    User* u = c.st.userById(it->second.owner);
    const std::string fresh = asciiLower(c.param("pwd_new"));
    if (!u) return c.refuse("v_token无效");
    // A malformed digest leaves the token usable for a corrected retry.
    if (!isDigest(fresh)) return c.refuse("badRequest");
    it->second.used = true;
    u->digest = fresh;
    c.st.revokeAll(u->user_id, 4001, "password reset");
    return c.ok(Json::object());
}
}  // namespace

void addPasswordRoutes(RouteTable& routes) {
    routes[{"POST", "/api/srvc/v1/platform/getOpName"}] =
        Route{true, BodyKind::Wrapped, true, true, opName};
    routes[{"POST", "/api/srvc/v1/passwordStatusGet"}] =
        Route{false, BodyKind::Wrapped, true, true, passwordStatus};
    routes[{"POST", "/api/srvc/v1/pwdUpdate"}] =
        Route{false, BodyKind::Wrapped, true, true, passwordUpdate};
    routes[{"POST", "/api/srvc/v1/platform/identity"}] =
        Route{true, BodyKind::Wrapped, true, true, identity};
    routes[{"POST", "/api/srvc/v1/platform/pwdResetForce"}] =
        Route{true, BodyKind::Wrapped, true, true, resetForce};
}

}  // namespace devhost
