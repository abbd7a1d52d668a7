// The seed sections of friends, blocks, groups, messages and read markers.
// Every id is checked against the host's formats; a failure names the field.
#include "devhost/Fields.h"
#include "devhost/State.h"

#include <climits>

namespace devhost {

namespace {
// The texts a membership role may have; "3" is the one sendRefusal mutes.
const std::set<std::string> kRoles = {"1", "2", "3"};

// Builds the path that starts an error, such as seed.friends[2] for the third entry.
std::string at(const char* section, size_t i) {
    return std::string("seed.") + section + "[" + std::to_string(i) + "]";
}

// The room a seed entry names with "private": [a, b] or "chatroom"; "" when
// neither is well formed.
std::string seedRoom(const Json& entry) {
    // A malformed "private" gives "" at once; "chatroom" is not tried as a fallback.
    if (auto p = entry.find("private"); p != entry.end()) {
        if (!p->is_array() || p->size() != 2 || !(*p)[0].is_string() || !(*p)[1].is_string())
            return {};
        std::string a = (*p)[0], b = (*p)[1];
        if (!isUserId(a) || !isUserId(b) || a == b) return {};
        // Smaller id first, whichever way the seed lists them, because privatePair accepts only
        // that order.
        return a < b ? a + b : b + a;
    }
    return textField(entry, "chatroom");
}
}  // namespace

// Needs the users loaded already, since entries are checked against them, and must run before
// loadMessages, which looks up groups. It stops at the first bad entry and returns its error,
// while entries before it stay stored.
std::optional<std::string> State::loadContacts(const Json& seed) {
    if (auto fs = seed.find("friends"); fs != seed.end()) {
        if (!fs->is_array()) return "seed.friends: not an array";
        for (size_t i = 0; i < fs->size(); ++i) {
            const Json& f = (*fs)[i];
            const std::string where = at("friends", i);
            if (!f.is_object()) return where + ": not an object";
            // Stores one direction of a friendship. The prefix picks whose settings are read: for
            // "a_" the edge runs from a to b, so "a_alias" is the name a gives b. A repeated pair
            // overwrites the earlier edge.
            auto addEdge = [&](const std::string& owner, const std::string& other,
                               const std::string& prefix) -> std::optional<std::string> {
                if (!users.count(owner) || !users.count(other) || owner == other)
                    return where + ": want two different known users";
                FriendEdge e;
                e.user_alias = textField(f, (prefix + "alias").c_str());
                e.is_top = textField(f, (prefix + "top").c_str(), "0");
                e.is_mute = textField(f, (prefix + "mute").c_str(), "0");
                e.stamp = tick();
                friends[{owner, other}] = e;
                return std::nullopt;
            };
            // With "a" or "b" the entry makes both directions. With "owner" and "friend" it makes
            // only one, and until the opposite edge exists sendRefusal answers "noFriend" to both
            // users.
            if (f.contains("a") || f.contains("b")) {
                const std::string a = textField(f, "a"), b = textField(f, "b");
                if (auto e = addEdge(a, b, "a_")) return e;
                if (auto e = addEdge(b, a, "b_")) return e;
            } else if (auto e = addEdge(textField(f, "owner"), textField(f, "friend"), "")) {
                return e;
            }
        }
    }
    if (auto bs = seed.find("blocks"); bs != seed.end()) {
        if (!bs->is_array()) return "seed.blocks: not an array";
        for (size_t i = 0; i < bs->size(); ++i) {
            const std::string owner = textField((*bs)[i], "owner"),
                              target = textField((*bs)[i], "target");
            if (!users.count(owner) || !users.count(target) || owner == target)
                return at("blocks", i) + ": want two different known users";
            // A block is one-way too; blocking in both directions takes two entries.
            blockList[{owner, target}] = Block{true, tick()};
        }
    }
    auto gs = seed.find("groups");
    // Leaves early without groups, so a section added below this point would be skipped for such a
    // seed.
    if (gs == seed.end()) return std::nullopt;
    if (!gs->is_array()) return "seed.groups: not an array";
    // Group numbers seen so far; they must be unique across the seed, as the group ids are.
    std::set<std::string> numbers;
    for (size_t i = 0; i < gs->size(); ++i) {
        const Json& g = (*gs)[i];
        const std::string where = at("groups", i);
        if (!g.is_object()) return where + ": not an object";
        Group group;
        group.group_id = textField(g, "group_id");
        if (!isGroupId(group.group_id)) return where + ".group_id: want 10 digits";
        if (groups.count(group.group_id)) return where + ".group_id: duplicate";
        // The default follows the position: the third group, index 2, gets 600003. A default may
        // clash with a number written out in another entry, and the duplicate check below catches
        // that as well.
        group.group_no = textField(g, "group_no", std::to_string(600001 + i));
        if (group.group_no.size() <= 3) return where + ".group_no: want more than 3 characters";
        if (!numbers.insert(group.group_no).second) return where + ".group_no: duplicate";
        group.group_name = textField(g, "group_name");
        group.group_info = textField(g, "group_info");
        group.group_annc = textField(g, "group_annc");
        // A dismissed group is still loaded with its members, so its messages can be seeded and
        // read.
        if (auto d = g.find("dismissed"); d != g.end() && d->is_boolean()) group.dismissed = *d;
        // Starts from the configured defaults, so the settings must be in place first. The seed
        // can only override flags that the defaults name; other names are ignored.
        group.flags = settings.groupDefaults;
        if (auto fl = g.find("flags"); fl != g.end() && fl->is_object())
            for (auto& [k, v] : fl->items())
                if (group.flags.count(k))
                    group.flags[k] = v.is_string()
                                         ? v.get<std::string>()
                                         : v.dump(-1, ' ', false, Json::error_handler_t::replace);
        group.info_stamp = tick();
        if (auto ms = g.find("members"); ms != g.end()) {
            if (!ms->is_array()) return where + ".members: not an array";
            for (size_t j = 0; j < ms->size(); ++j) {
                const Json& m = (*ms)[j];
                const std::string id = textField(m, "user_id");
                const std::string mwhere = where + ".members[" + std::to_string(j) + "]";
                // Members must be known users, and one bad member fails the whole load.
                if (!users.count(id)) return where + ".members: unknown user \"" + id + "\"";
                if (group.members.count(id)) return mwhere + ".user_id: duplicate";
                Membership ship;
                ship.role = textField(m, "role", "3");
                if (!kRoles.count(ship.role)) return mwhere + ".role: want \"1\", \"2\" or \"3\"";
                ship.member_alias = textField(m, "member_alias");
                ship.is_mute = textField(m, "is_mute", "0");
                ship.is_top = textField(m, "is_top", "0");
                // Seeded members belong from the start: they see every seeded message.
                ship.periods.push_back({INT64_MIN, INT64_MAX});
                // The position in the list, 0, 1, 2 and so on, rather than a time.
                ship.joined = static_cast<int64_t>(j);
                ship.stamp = tick();
                group.members[id] = ship;
            }
        }
        // Read after the members, because only their ids are kept; other entries are dropped
        // without an error.
        if (auto bl = g.find("ban_list"); bl != g.end() && bl->is_array())
            for (const Json& id : *bl)
                if (id.is_string() && group.members.count(id.get<std::string>()))
                    group.ban_list.insert(id.get<std::string>());
        // The key is copied from the group before its contents move: std::move is only a cast, and
        // the move happens in the assignment, after the lookup.
        groups[group.group_id] = std::move(group);
    }
    return std::nullopt;
}

// Needs the users and groups loaded. Messages go through storeMessage, so they get ids, uuid
// entries and file access as live ones do, but nothing is pushed here.
std::optional<std::string> State::loadMessages(const Json& seed) {
    // Read once, so that ages in the seed count back from the same instant.
    const int64_t base = now();
    std::vector<std::pair<std::string, int64_t>> seeded;  // room, msg_id by seed index
    if (auto ms = seed.find("messages"); ms != seed.end()) {
        if (!ms->is_array()) return "seed.messages: not an array";
        // The lowest value lets the first message have any time.
        int64_t lastTime = INT64_MIN;
        for (size_t i = 0; i < ms->size(); ++i) {
            const Json& m = (*ms)[i];
            const std::string where = at("messages", i);
            if (!m.is_object()) return where + ": not an object";
            const std::string room = seedRoom(m), sender = textField(m, "sender");
            // A group only has to be in the map, dismissed or not.
            if (!privatePair(room) && !(isGroupId(room) && groups.count(room)))
                return where + ": want \"private\" with two known users or a seeded \"chatroom\"";
            auto pair = privatePair(room);
            auto inRoomAt = [&](const std::string& user) {
                // For a group, at() is safe because the check above proved that it exists. Being
                // listed as a member is enough.
                return pair ? pair->first == user || pair->second == user
                            : groups.at(room).members.count(user) > 0;
            };
            if (!inRoomAt(sender)) return where + ".sender: not in the room";
            const std::string type = textField(m, "msg_type", "msg");
            // "msg" is stored as given (a dump writes every message so, whatever
            // a client sent); "body" is an object encoded to text; "file" is
            // stored and the body read from it.
            std::string text = textField(m, "msg");
            // "file" wins over "body", and "body" over "msg", when an entry has more than one.
            if (m.contains("file")) {
                std::string error;
                auto body = seedMessageFile(m, where, room, type, &error);
                if (!body) return error;
                text = body->dump(-1, ' ', false, Json::error_handler_t::replace);
            } else if (auto b = m.find("body"); b != m.end()) {
                if (!b->is_object()) return where + ".body: not an object";
                // Only a "body" is checked for the code; a notice given as "msg" is stored
                // unchecked.
                if (type == "notice" && textField(*b, "m").empty())
                    return where + ".body.m: want the notice's code";
                text = b->dump(-1, ' ', false, Json::error_handler_t::replace);
            }
            // An absolute "time" (as a dump writes it) or an age before the start.
            const int64_t time = m.contains("time")
                                     ? intField(m, "time", base)
                                     : base - std::max<int64_t>(0, intField(m, "age_ms", 0));
            // The order is checked across the whole list, not room by room, and equal times pass.
            // Ids are handed out in list order, so id order and time order agree among the seeded
            // messages.
            if (time < lastTime) return where + ".age_ms: messages must be listed oldest first";
            lastTime = time;
            // This also moves the sender's read marker up to his message; the "read" section below
            // can change it again.
            Message* stored = storeMessage(room, sender, type, text, textField(m, "uuid"),
                                           m.value("at_uids", Json::array()), time);
            if (!stored) return where + ": no message id left";
            // A message recalled before the seed was taken.
            const std::string del = textField(m, "del");
            if (!del.empty()) {
                if (del != "1") return where + ".del: want \"1\" or nothing";
                const std::string by = textField(m, "del_by", sender);
                if (!inRoomAt(by)) return where + ".del_by: not in the room";
                // The pointer leads to the message inside its room, so these writes change what is
                // kept there.
                stored->del = "1";
                stored->del_by = by;
                // The default depends on who recalled it: "msgRecall" for the sender himself,
                // "recall" for somebody else.
                stored->p = textField(m, "p", by == sender ? "msgRecall" : "recall");
                if (stored->p != "msgRecall" && stored->p != "recall")
                    return where + ".p: want \"msgRecall\" or \"recall\"";
            }
            // A bad entry ends the load, so this list gets exactly one item per message and its
            // positions match those in seed.messages.
            seeded.emplace_back(room, stored->msg_id);
        }
    }
    // Runs after the messages because markers point at ids that were only just assigned.
    if (auto rs = seed.find("read"); rs != seed.end()) {
        if (!rs->is_array()) return "seed.read: not an array";
        for (size_t i = 0; i < rs->size(); ++i) {
            const Json& r = (*rs)[i];
            const std::string where = at("read", i);
            const std::string user = textField(r, "user_id"),
                              room = r.is_object() ? seedRoom(r) : "";
            Room* found = findRoom(room);
            // Rooms come into being with their first message, so a group without any is refused
            // here.
            if (!users.count(user) || !found || found->messages.empty())
                return where + ": want a known \"user_id\" and a room with seeded messages";
            // Without "upto", the room counts as read to its newest message.
            int64_t upto = found->messages.back().msg_id;
            if (textField(r, "upto", "last") != "last") {
                // The index counts through seed.messages as a whole, not within the room. With
                // messages in rooms A, B, A, index 2 is valid for A and gives the third message's
                // id, while index 1 is refused because it belongs to B.
                const int64_t index = intField(r, "upto", -1);
                if (index < 0 || static_cast<size_t>(index) >= seeded.size() ||
                    seeded[index].first != room)
                    return where + ".upto: want \"last\" or the index of a message of that room";
                upto = seeded[index].second;
            }
            // Replaces the marker outright instead of keeping the higher one, so a seed can leave
            // a user's own later message unread.
            readMarkers[{user, room}] = Marker{upto, tick()};
        }
    }
    // Keeps last_ from ending below the instant the ages were counted from, and never lowers it.
    last_ = std::max(last_, base);
    return std::nullopt;
}

}  // namespace devhost
