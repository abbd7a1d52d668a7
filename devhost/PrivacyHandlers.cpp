// The own privacy switches: read them all, or set those sent. The friends,
// groups and money handlers read the same flags, so a change holds at once.
#include "devhost/Service.h"
#include "devhost/Util.h"

namespace devhost {

namespace {

Reply privateGet(Call& c) {
    Json d = Json::object();
    for (const char* flag : kPrivacyFlags) {
        auto it = c.user->privacy.find(flag);
        d[flag] = it == c.user->privacy.end() ? "1" : it->second;
    }
    return c.ok(d);
}

Reply privateUpdate(Call& c) {
    // Checked whole before anything changes: a bad flag changes nothing.
    std::map<std::string, std::string> changes;
    for (const char* flag : kPrivacyFlags) {
        auto it = c.params.find(flag);
        if (it == c.params.end()) continue;
        const std::string value = it->get<std::string>();
        if (value != "1" && value != "0") return c.refuse("badFlag");
        changes[flag] = value;
    }
    for (const auto& [flag, value] : changes) c.user->privacy[flag] = value;
    return c.ok(Json::object());
}

}  // namespace

void addPrivacyRoutes(RouteTable& routes) {
    routes[{"POST", "/api/srvc/v1/privateGet"}] =
        Route{false, BodyKind::Wrapped, true, true, privateGet};
    routes[{"POST", "/api/srvc/v1/privateUpdate"}] =
        Route{false, BodyKind::Wrapped, true, true, privateUpdate};
}

}  // namespace devhost
