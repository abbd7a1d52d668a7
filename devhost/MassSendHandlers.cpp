// The mass sends: one message, one uuid, many rooms. Each room passes the
// same send gate as a single send and gets its own stored message, pushed to
// its members; the reply lists the rooms that refused it.
#include "devhost/Fields.h"
#include "devhost/MassSend.h"

#include <set>

namespace devhost {

namespace {
namespace mass {

const std::set<std::string> kSendableTypes = {"msg",   "msgs",       "img",       "audio",
                                              "video", "friendCard", "groupCard", "share"};

int64_t limitOf(const State& st, const char* name, int64_t fallback) {
    auto l = st.settings.limits.find(name);
    if (l != st.settings.limits.end() && l->is_string())
        if (auto v = parseId(l->get<std::string>())) return *v;
    return fallback;
}

// The message text of the content: JSON text as sent, or the text of an
// object sent in its place.
std::string messageText(const Call& c) {
    auto it = c.params.find("msg");
    if (it != c.params.end() && (it->is_object() || it->is_array()))
        return it->dump(-1, ' ', false, Json::error_handler_t::replace);
    return c.param("msg");
}

// Why the call's content cannot be sent at all, if it cannot.
std::optional<std::string> contentRefusal(const Call& c) {
    const std::string type = c.param("msg_type");
    if (type.empty() || !kSendableTypes.count(type)) return "unsupportedMsgType";
    if ((type == "msg" || type == "msgs") &&
        static_cast<int64_t>(utf16Length(messageText(c))) > limitOf(c.st, "msg_content_max", 2000))
        return "msgTooLong";
    return std::nullopt;
}

// Routes made without a way to find tags: no viewer has a tag.
std::optional<std::vector<std::string>> noTags(State&, const std::string&, const std::string&) {
    return std::nullopt;
}

Reply byList(Call& c) {
    auto list = c.params.find("chatrooms");
    if (list == c.params.end() || !list->is_array() || list->empty()) return c.refuse("badRequest");
    std::vector<std::string> rooms;
    for (const Json& r : *list) {
        if (!r.is_string()) return c.refuse("badRequest");
        rooms.push_back(r.get<std::string>());
    }
    if (auto why = contentRefusal(c)) return c.refuse(*why);
    if (static_cast<int64_t>(rooms.size()) > limitOf(c.st, "msgSendByList_max", 1000))
        return c.refuse("tooManyChatrooms");
    return deliverToRooms(c, rooms);
}

// A category send of an image must name its file: recipients of one without
// could never load it. Stored as sent, but noted.
void checkCategoryImage(Call& c) {
    if (c.param("msg_type") != "img") return;
    Json body = parseJsonBody(messageText(c)).value_or(Json());
    if (textField(body, "src").empty())
        c.st.violation("category send of an image without \"src\" by " + c.user->user_id);
}

Reply all(Call& c) {
    if (auto why = contentRefusal(c)) return c.refuse(*why);
    const std::string type = c.param("type") == "friend" ? "friend" : "group";
    std::vector<std::string> rooms = categoryRooms(c.st, c.user->user_id, type);
    if (rooms.empty()) return c.refuse("noRecipient");
    checkCategoryImage(c);
    return deliverToRooms(c, rooms);
}

Reply byTags(Call& c, const TagMembers& members) {
    auto ids = c.params.find("tag_ids");
    if (ids == c.params.end() || !ids->is_array() || ids->empty()) return c.refuse("badRequest");
    if (auto why = contentRefusal(c)) return c.refuse(*why);
    std::string unknown;
    auto rooms = tagRooms(c.st, c.user->user_id, *ids, members, &unknown);
    if (!rooms) return c.refuse("tagNotFound");
    if (rooms->empty()) return c.refuse("noRecipient");
    checkCategoryImage(c);
    return deliverToRooms(c, *rooms);
}

}  // namespace mass
}  // namespace

std::string pairRoom(const std::string& a, const std::string& b) {
    return a < b ? a + b : b + a;
}

std::vector<std::string> categoryRooms(State& st, const std::string& viewer,
                                       const std::string& type) {
    std::vector<std::string> rooms;
    if (type == "friend") {
        for (auto& [edge, e] : st.friends) {
            if (edge.first != viewer || e.deleted) continue;
            const std::string room = pairRoom(viewer, edge.second);
            if (!st.sendRefusal(viewer, room)) rooms.push_back(room);
        }
    } else {
        for (auto& [id, g] : st.groups)
            if (!g.dismissed && st.member(id, viewer) && !st.sendRefusal(viewer, id))
                rooms.push_back(id);
    }
    return rooms;
}

std::optional<std::vector<std::string>> tagRooms(State& st, const std::string& viewer,
                                                 const Json& tagIds, const TagMembers& members,
                                                 std::string* unknown) {
    std::vector<std::string> rooms;
    std::set<std::string> seen;
    for (const Json& id : tagIds) {
        std::optional<std::vector<std::string>> people;
        if (id.is_string()) people = members(st, viewer, id.get<std::string>());
        if (!people) {
            if (unknown) *unknown = id.is_string() ? id.get<std::string>() : id.dump();
            return std::nullopt;
        }
        for (const std::string& person : *people) {
            if (person == viewer || !isUserId(person)) continue;
            const std::string room = pairRoom(viewer, person);
            if (seen.insert(room).second) rooms.push_back(room);
        }
    }
    return rooms;
}

Reply deliverToRooms(Call& c, const std::vector<std::string>& rooms) {
    const std::string viewer = c.user->user_id, type = c.param("msg_type"),
                      msg = mass::messageText(c), uuid = c.param("uuid");
    Json notAllow = Json::array();
    std::optional<std::string> firstRefusal;
    std::vector<const Message*> stored;
    std::set<std::string> done;
    for (const std::string& room : rooms) {
        if (!done.insert(room).second) continue;
        if (auto refusal = c.st.sendRefusal(viewer, room)) {
            notAllow.push_back(room);
            if (!firstRefusal) firstRefusal = *refusal;
            continue;
        }
        // A resend after a lost reply: this room has the message already.
        if (c.st.sentBefore(room, viewer, uuid)) continue;
        Message* m = c.st.storeMessage(room, viewer, type, msg, uuid, Json::array(), c.t);
        if (!m) {
            notAllow.push_back(room);
            if (!firstRefusal) firstRefusal = "msgIdExhausted";
            continue;
        }
        stored.push_back(m);
    }
    if (notAllow.size() == done.size()) return c.refuse(firstRefusal.value_or("noRecipient"));
    Reply reply = c.ok(Json{{"not_allow", notAllow}});
    // Each room took at most one message and rooms live in a map, so every
    // stored pointer is still good.
    for (const Message* m : stored) c.st.pushMessage(*m);
    return reply;
}

void addMassSendRoutes(RouteTable& routes, TagMembers members) {
    auto add = [&](const char* path, Handler fn) {
        routes[{"POST", path}] = Route{false, BodyKind::Envelope, true, true, std::move(fn)};
    };
    add("/api/srvc/v2/msgSendByList", mass::byList);
    add("/api/srvc/v2/msgSendAll", mass::all);
    if (!members) members = mass::noTags;
    add("/api/srvc/v2/msgSendByTagIDs", [members](Call& c) { return mass::byTags(c, members); });
    add("/api/srvc/v2/msgSendByG", [](Call& c) { return c.refuse("unsupported"); });
}

}  // namespace devhost
