// The tag calls: a user's list of tags, creating, changing and deleting one,
// and setting which tags one friend is in. Only the caller's own friends can
// be members; ids of anyone else are dropped. Every check runs before any
// change, so a refused call changes nothing.
#include "devhost/Fields.h"
#include "devhost/Service.h"
#include "devhost/Tags.h"

#include <algorithm>

namespace devhost {

namespace {

// Serves the tag calls under /api/srvc/v1 from one vector, st.tags, which holds the tags of all
// users, so every lookup also matches the owner. A handler first reads its id lists, then runs its
// refusal checks, then edits the vector and replies. tagCreate and friendTagUpdate share
// createTag, which appends to the vector and can move its elements, so a Tag pointer must not be
// kept across it. Limits are read from the settings as text on each call, and a missing,
// non-string or unparsable one gives way to the caller's fallback.
int64_t tagLimit(const State& st, const char* key, int64_t fallback) {
    auto l = st.settings.limits.find(key);
    if (l == st.settings.limits.end() || !l->is_string()) return fallback;
    return parseId(l->get<std::string>()).value_or(fallback);
}

// The string array under `key`: empty when absent, nullopt when it is
// anything but an array of strings.
std::optional<std::vector<std::string>> idList(const Call& c, const char* key) {
    std::vector<std::string> out;
    auto it = c.params.find(key);
    if (it == c.params.end()) return out;
    if (!it->is_array()) return std::nullopt;
    for (const Json& id : *it) {
        if (!id.is_string()) return std::nullopt;
        out.push_back(id.get<std::string>());
    }
    return out;
}

// Names are compared exactly and only within one owner. `except` is matched by address, so it must
// point into st.tags; a copy of the tag would count as a clash with itself.
bool hasTagNamed(const State& st, const std::string& owner, const std::string& name,
                 const Tag* except = nullptr) {
    return std::any_of(st.tags.begin(), st.tags.end(), [&](const Tag& t) {
        return &t != except && t.owner == owner && t.tag_name == name;
    });
}

size_t tagCount(const State& st, const std::string& owner) {
    return static_cast<size_t>(std::count_if(st.tags.begin(), st.tags.end(),
                                             [&](const Tag& t) { return t.owner == owner; }));
}

// `ids` in order, once each, without `already` and without anyone the
// viewer does not list as a friend.
std::vector<std::string> friendsAmong(Call& c, const std::vector<std::string>& ids,
                                      const std::vector<std::string>& already = {}) {
    std::vector<std::string> out;
    for (const std::string& id : ids) {
        // friendEdge gives live edges only, so a removed friend is dropped like a stranger.
        if (!c.st.friendEdge(c.user->user_id, id)) continue;
        if (std::find(already.begin(), already.end(), id) != already.end()) continue;
        if (std::find(out.begin(), out.end(), id) != out.end()) continue;
        out.push_back(id);
    }
    return out;
}

Json tagJson(const Tag& t) {
    return Json{
        {"tag_id", t.tag_id}, {"tag_name", t.tag_name}, {"state", "1"}, {"tag_members", t.members}};
}

// Creates the viewer's tag once the name and the count pass; the refusal
// word otherwise.
std::optional<std::string> createTag(Call& c, const std::string& name,
                                     std::vector<std::string> members, std::string* newId) {
    const std::string& viewer = c.user->user_id;
    if (name.empty()) return "标签名不能为空";
    // Tests the count before the new tag is added: with a limit of 30, a user with 29 tags passes
    // and one with 30 is refused.
    if (static_cast<int64_t>(tagCount(c.st, viewer)) >= tagLimit(c.st, "tag_max", 30))
        return "标签数量已达上限";
    if (hasTagNamed(c.st, viewer, name)) return "标签名已存在";
    if (static_cast<int64_t>(members.size()) > tagLimit(c.st, "tag_member_max", 150))
        return "标签人数已达上限";
    Tag t;
    // The id is taken after the last refusal, so a refused call uses up no number. The counter is
    // shared by all users.
    t.tag_id = "T" + std::to_string(c.st.nextTagId++);
    t.owner = viewer;
    t.tag_name = name;
    t.members = std::move(members);
    *newId = t.tag_id;
    c.st.tags.push_back(std::move(t));
    return std::nullopt;
}

Reply tagListGet(Call& c) {
    Json list = Json::array();
    for (const Tag& t : c.st.tags)
        if (t.owner == c.user->user_id) list.push_back(tagJson(t));
    return c.ok(list);
}

Reply tagCreate(Call& c) {
    auto ids = idList(c, "target_ids");
    if (!ids) return c.refuse("badRequest");
    std::string id;
    // Strangers and repeats are dropped before the member limit is applied: 151 ids with two
    // strangers count as 149 and pass a limit of 150.
    if (auto refusal = createTag(c, c.param("tag_name"), friendsAmong(c, *ids), &id))
        return c.refuse(*refusal);
    return c.ok(Json{{"tag_id", id}});
}

Reply tagUpdate(Call& c) {
    auto add = idList(c, "add_target_ids");
    auto sub = idList(c, "sub_target_ids");
    if (!add || !sub) return c.refuse("badRequest");
    Tag* t = ownTag(c.st, c.user->user_id, c.param("tag_id"));
    if (!t) return c.refuse("tagNotFound");
    const std::string name = c.param("tag_name");
    if (name.empty()) return c.refuse("标签名不能为空");
    // Passing `t` leaves the tag itself out of the comparison, so a call that changes only members
    // can send the current name again.
    if (hasTagNamed(c.st, c.user->user_id, name, t)) return c.refuse("标签名已存在");
    // Works on a copy, because the member limit can still refuse the call below.
    std::vector<std::string> members = t->members;
    std::erase_if(members, [&](const std::string& m) {
        return std::find(sub->begin(), sub->end(), m) != sub->end();
    });
    // Additions are compared with what is left after the removals, so a friend in both lists is
    // taken out and put back at the end. The limit sees only the result: at 150 members, one out
    // and one in still passes.
    for (std::string& id : friendsAmong(c, *add, members)) members.push_back(std::move(id));
    if (static_cast<int64_t>(members.size()) > tagLimit(c.st, "tag_member_max", 150))
        return c.refuse("标签人数已达上限");
    t->tag_name = name;
    t->members = std::move(members);
    return c.ok(Json{{"tag_id", t->tag_id}});
}

Reply tagDelete(Call& c) {
    const std::string id = c.param("tag_id");
    // Needed for the refusal: the erase below would match nothing and still report success for an
    // unknown id.
    if (!ownTag(c.st, c.user->user_id, id)) return c.refuse("tagNotFound");
    std::erase_if(c.st.tags,
                  [&](const Tag& t) { return t.owner == c.user->user_id && t.tag_id == id; });
    return c.ok(Json{{"tag_id", id}});
}

Reply friendTagUpdate(Call& c) {
    auto add = idList(c, "add_tag_ids");
    auto sub = idList(c, "sub_tag_ids");
    if (!add || !sub) return c.refuse("badRequest");
    const std::string target = c.param("target_id");
    if (!c.st.friendEdge(c.user->user_id, target)) return c.refuse("noFriend");
    const int64_t memberMax = tagLimit(c.st, "tag_member_max", 150);
    // Resolving every id here is what lets the later loops use ownTag's result without a null
    // check.
    for (const std::string& id : *sub)
        if (!ownTag(c.st, c.user->user_id, id)) return c.refuse("tagNotFound");
    for (const std::string& id : *add) {
        Tag* t = ownTag(c.st, c.user->user_id, id);
        if (!t) return c.refuse("tagNotFound");
        const bool in = std::find(t->members.begin(), t->members.end(), target) != t->members.end();
        const bool leaving = std::find(sub->begin(), sub->end(), id) != sub->end();
        if (!in && !leaving && static_cast<int64_t>(t->members.size()) >= memberMax)
            return c.refuse("标签人数已达上限");
    }
    // A new tag made here holds the friend; it is made first, so a refusal
    // of it leaves the other tags as they were.
    const std::string newName = c.param("new_tag_name");
    if (!newName.empty()) {
        std::string id;
        if (auto refusal = createTag(c, newName, {target}, &id)) return c.refuse(*refusal);
    }
    // The tags are looked up afresh because createTag may have moved them. Erasing a friend who is
    // not in the tag does nothing.
    for (const std::string& id : *sub)
        std::erase(ownTag(c.st, c.user->user_id, id)->members, target);
    for (const std::string& id : *add) {
        Tag* t = ownTag(c.st, c.user->user_id, id);
        // Keeps a member single when the tag already holds the friend or its id is repeated in the
        // list.
        if (std::find(t->members.begin(), t->members.end(), target) == t->members.end())
            t->members.push_back(target);
    }
    return c.ok(Json::object());
}

}  // namespace

// The lambda gives the five routes the same settings, so they differ only in path and handler.
void addTagRoutes(RouteTable& routes) {
    auto add = [&](const char* path, Handler fn) {
        routes[{"POST", path}] = Route{false, BodyKind::Wrapped, true, true, std::move(fn)};
    };
    add("/api/srvc/v1/tagListGet", tagListGet);
    add("/api/srvc/v1/tagCreate", tagCreate);
    add("/api/srvc/v1/tagUpdate", tagUpdate);
    add("/api/srvc/v1/tagDelete", tagDelete);
    add("/api/srvc/v1/friendTagUpdate", friendTagUpdate);
}

}  // namespace devhost
