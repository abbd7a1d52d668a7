// The own profile's updates: the nickname, region and sex, and the
// signature; and the privacy switches.
#include "devhost/Service.h"
#include "devhost/Util.h"

namespace devhost {

namespace {

// The text under `key` when the caller sent it; a value of another JSON
// type is refused like a malformed body.
std::optional<std::string> sent(const Call& c, const char* key) {
    auto it = c.params.find(key);
    if (it == c.params.end()) return std::nullopt;
    return it->get<std::string>();
}

Reply accountUpdate(Call& c) {
    const auto name = sent(c, "user_name"), area = sent(c, "user_area"), sex = sent(c, "user_sex");
    if (name && name->empty()) return c.refuse("昵称不能为空");
    if (sex && *sex != "1" && *sex != "2" && *sex != "3") return c.refuse("badSex");
    User& u = *c.user;
    if (name) u.user_name = *name;
    if (area) u.user_area = *area;
    if (sex) u.user_sex = *sex;
    // Every list that names the user carries the change from here on.
    u.profile_stamp = c.st.tick();
    return c.ok(Json::object());
}

Reply accountNoteUpdate(Call& c) {
    if (auto note = sent(c, "user_note")) c.user->note = *note;
    return c.ok(Json::object());
}

// The caller's privacy switches, every one of them.
Reply privateGet(Call& c) {
    Json d = Json::object();
    for (const char* flag : kPrivacyFlags) d[flag] = c.user->privacy.at(flag);
    d["user_id"] = c.user->user_id;
    return c.ok(d);
}

// Sets the switches sent and keeps the others. Every value is checked before
// anything changes, so a refused update leaves all of them as they were.
Reply privateUpdate(Call& c) {
    std::map<std::string, std::string> changes;
    for (const char* flag : kPrivacyFlags) {
        auto it = c.params.find(flag);
        if (it == c.params.end()) continue;
        if (!it->is_string() || (*it != "1" && *it != "0")) return c.refuse("badFlag");
        changes[flag] = it->get<std::string>();
    }
    for (auto& [flag, value] : changes) c.user->privacy[flag] = value;
    return c.ok(Json::object());
}

}  // namespace

void addMeRoutes(RouteTable& routes) {
    routes[{"POST", "/api/srvc/v1/accountUpdate"}] =
        Route{false, BodyKind::Wrapped, true, true, accountUpdate};
    routes[{"POST", "/api/srvc/v1/accountNoteUpdate"}] =
        Route{false, BodyKind::Wrapped, true, true, accountNoteUpdate};
    routes[{"POST", "/api/srvc/v1/privateGet"}] =
        Route{false, BodyKind::Wrapped, true, true, privateGet};
    routes[{"POST", "/api/srvc/v1/privateUpdate"}] =
        Route{false, BodyKind::Wrapped, true, true, privateUpdate};
}

}  // namespace devhost
