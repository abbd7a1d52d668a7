// The page behind a group's guest link: "/zv?path=<in-app route>", where the
// route is "chat?guest&group_id=<id>". A browser that opens the link gets a
// small HTML page naming the group. The page is open (no session), so it
// names only a group whose owner turned the guest link on; any other link
// gets the same neutral "not found" page, whether the group exists or not.
#include "devhost/Service.h"
#include "devhost/Util.h"

namespace devhost {

namespace {

// Text placed into HTML: the group's name is chosen by its members.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

Reply page(int status, const std::string& title, const std::string& body) {
    Reply r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
             "</title></head>\n<body><h1>" + body + "</h1></body></html>\n";
    return r;
}

// The group id the in-app route names, or "" when it is not a guest route.
std::string guestGroupId(const std::string& route) {
    const size_t q = route.find('?');
    if (q == std::string::npos || route.substr(0, q) != "chat") return {};
    const auto pairs = parsePairs(std::string_view(route).substr(q + 1));
    if (!pairs.count("guest")) return {};
    auto it = pairs.find("group_id");
    return it == pairs.end() ? std::string() : it->second;
}

Reply groupPage(Call& c) {
    const std::string id = guestGroupId(c.param("path"));
    auto g = id.empty() ? c.st.groups.end() : c.st.groups.find(id);
    if (g == c.st.groups.end() || g->second.dismissed) return page(404, "群不存在", "群不存在");
    auto share = g->second.flags.find("is_allow_share");
    if (share == g->second.flags.end() || share->second != "1")
        return page(404, "群不存在", "群不存在");
    const std::string name = htmlEscape(g->second.group_name);
    return page(200, name, name);
}

}  // namespace

void addGroupPageRoutes(RouteTable& routes) {
    routes[{"GET", "/zv"}] = Route{true, BodyKind::Query, false, false, groupPage};
}

}  // namespace devhost
