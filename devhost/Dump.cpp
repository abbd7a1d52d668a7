/*
 * Turns the running state into one JSON object that can later be loaded as a seed. dumpState fills
 * it section by section: the helpers above it each read one part of the state and return an array,
 * while messages, read markers and sessions are built in place. Messages come before read markers
 * because a marker is written as a position in the message array. The money, tag, plan and group
 * book sections are added last by functions that take the seed itself.
 */
#include "devhost/Dump.h"

#include "devhost/Tags.h"
#include "devhost/Util.h"

#include <algorithm>

namespace devhost {

namespace {
// An object rather than a bare string, so that a sticker can carry its stamp beside the key.
Json fileRef(const std::string& key) {
    return Json{{"file_key", key}};
}

Json usersJson(const State& st) {
    Json out = Json::array();
    for (const auto& [id, u] : st.users) {
        Json j{{"user_id", u.user_id},     {"zv_id", u.zv_id},
               {"user_name", u.user_name}, {"user_sex", u.user_sex},
               {"user_area", u.user_area}, {"note", u.note},
               {"frozen", u.frozen},       {"slider_required", u.sliderRequired}};
        // Optional parts are left out when unset, not written as null or empty text.
        if (u.digest) j["password_digest"] = *u.digest;
        if (!u.partnerName.empty())
            j["partner"] = Json{{"userName", u.partnerName}, {"inner_digest", u.partnerDigest}};
        j["privacy"] = u.privacy;
        // A reference is written only if the file is still stored. filesJson writes exactly the
        // entries of st.files, so a seed never names a key it lacks.
        if (auto a = st.avatars.find(id); a != st.avatars.end() && st.files.count(a->second))
            j["avatar"] = fileRef(a->second);
        if (auto s = st.stickers.find(id); s != st.stickers.end() && !s->second.empty()) {
            Json list = Json::array();
            // The array keeps the order of the user's list, which is the order he sorted his
            // stickers in.
            for (const std::string& key : s->second) {
                if (!st.files.count(key)) continue;
                Json ref = fileRef(key);
                auto stamp = st.stickerStamps.find(key);
                // A sticker without a recorded stamp gets 0. The lookup uses find because the
                // state is const here and must not gain entries.
                ref["updated_at"] = stamp == st.stickerStamps.end() ? 0 : stamp->second;
                list.push_back(std::move(ref));
            }
            j["stickers"] = std::move(list);
        }
        out.push_back(std::move(j));
    }
    return out;
}

// Returns the friend edges and fills "blocks" as a second result. Both maps are keyed by a pair
// whose first id is the owner, so each direction of a friendship is its own row, and one side may
// be present without the other.
Json contactsJson(const State& st, Json& blocks) {
    Json friends = Json::array();
    // A deleted edge stays in the state with its flag set, so it has to be filtered out here.
    for (const auto& [key, e] : st.friends)
        if (!e.deleted)
            friends.push_back(Json{{"owner", key.first},
                                   {"friend", key.second},
                                   {"alias", e.user_alias},
                                   {"top", e.is_top},
                                   {"mute", e.is_mute}});
    blocks = Json::array();
    for (const auto& [key, b] : st.blockList)
        if (b.blocked) blocks.push_back(Json{{"owner", key.first}, {"target", key.second}});
    return friends;
}

Json groupsJson(const State& st) {
    Json out = Json::array();
    // Dismissed groups are written too, marked by their flag; members who left are dropped.
    for (const auto& [id, g] : st.groups) {
        // Members in join order, as the loader numbers them.
        std::vector<std::pair<int64_t, std::string>> order;
        for (const auto& [uid, m] : g.members)
            if (!m.left) order.emplace_back(m.joined, uid);
        // Pairs compare by join time first and then by user id, so two members who joined at the
        // same moment still come out in a fixed order.
        std::sort(order.begin(), order.end());
        Json members = Json::array();
        for (const auto& [joined, uid] : order) {
            const Membership& m = g.members.at(uid);
            members.push_back(Json{{"user_id", uid},
                                   {"role", m.role},
                                   {"member_alias", m.member_alias},
                                   {"is_mute", m.is_mute},
                                   {"is_top", m.is_top}});
        }
        Json j{{"group_id", g.group_id},     {"group_no", g.group_no},
               {"group_name", g.group_name}, {"group_info", g.group_info},
               {"group_annc", g.group_annc}, {"flags", g.flags},
               {"ban_list", g.ban_list},     {"dismissed", g.dismissed},
               {"members", members}};
        if (auto a = st.avatars.find(id); a != st.avatars.end() && st.files.count(a->second))
            j["avatar"] = fileRef(a->second);
        out.push_back(std::move(j));
    }
    return out;
}

// Every stored file with its bytes, so avatars, stickers and chat files come
// back with the same keys.
Json filesJson(const State& st) {
    // The bytes go through base64 because a JSON string must be valid UTF-8, which arbitrary file
    // content is not.
    Json out = Json::array();
    for (const auto& [key, f] : st.files) {
        Json j{{"file_key", key},
               {"type", f.type},
               {"mime", f.mime},
               {"owners", f.owners},
               {"data", base64Encode(f.bytes)}};
        if (f.width || f.height) {
            j["width"] = f.width;
            j["height"] = f.height;
            j["duration"] = f.duration;
        }
        out.push_back(std::move(j));
    }
    return out;
}

Json invitationsJson(const State& st) {
    // Indexed by the numeric value of Invitation::State, so the names must stay in the order of
    // that enum.
    static const char* const kStates[] = {"pending", "accepted", "refused", "expired"};
    Json out = Json::array();
    for (const auto& [pair, inv] : st.invitations) {
        Json thread = Json::array();
        for (const ThreadEntry& e : inv.thread)
            thread.push_back(Json{{"sender", e.sender}, {"msgs", e.msgs}});
        Json j{{"from", pair.first},
               {"to", pair.second},
               {"state", kStates[static_cast<int>(inv.state)]},
               {"created", inv.created},
               {"thread", thread}};
        if (!inv.acceptedVia.empty()) j["accepted_via"] = inv.acceptedVia;
        if (!inv.refusedBy.empty()) j["refused_by"] = inv.refusedBy;
        out.push_back(std::move(j));
    }
    return out;
}
}  // namespace

Json dumpState(State& st) {
    Json seed{{"version", 1}, {"clock", Json{{"start_ms", st.now()}}}};
    seed["settings"] = st.seedSettings;
    // Must follow the line above, which replaces the whole settings object; the limits now in
    // force then overwrite those that were loaded.
    seed["settings"]["limits"] = st.settings.limits;
    seed["files"] = filesJson(st);
    seed["users"] = usersJson(st);
    // Filled by contactsJson, so that call has to come before "blocks" is stored.
    Json blocks;
    seed["friends"] = contactsJson(st, blocks);
    seed["blocks"] = blocks;
    seed["groups"] = groupsJson(st);

    // Every message in id order (the loader numbers them in file order), with
    // its absolute time; the index of each, for the read markers.
    std::vector<const Message*> all;
    // The pointers refer to messages inside the rooms, so no room may gain or lose messages until
    // the loop below is done.
    for (const auto& [id, room] : st.rooms)
        for (const Message& m : room.messages) all.push_back(&m);
    std::sort(all.begin(), all.end(),
              [](const Message* a, const Message* b) { return a->msg_id < b->msg_id; });
    Json messages = Json::array();
    std::map<std::string, std::vector<std::pair<int64_t, size_t>>> indexByRoom;
    // Starts at the lowest value so the first message keeps its own time. Later ones are raised if
    // needed: times 100, 90, 120 are written as 100, 100, 120.
    int64_t lastTime = INT64_MIN;
    for (const Message* m : all) {
        // The loader wants times that never go back in file order.
        lastTime = std::max(lastTime, m->time);
        Json j{{"msg_id", m->msg_id}, {"sender", m->sender}, {"msg_type", m->msg_type},
               {"msg", m->msg},       {"uuid", m->uuid},     {"at_uids", m->at_uids},
               {"time", lastTime}};
        if (m->del == "1") {
            j["del"] = m->del;
            j["del_by"] = m->del_by;
            j["p"] = m->p;
        }
        // A private room is written as its two user ids, any other room by its own id.
        if (auto pair = st.privatePair(m->chatroom))
            j["private"] = Json::array({pair->first, pair->second});
        else
            j["chatroom"] = m->chatroom;
        // The size is taken before the message is appended, so it is the position this message is
        // about to get. As messages arrive in id order, each room's list is also sorted by id.
        indexByRoom[m->chatroom].emplace_back(m->msg_id, messages.size());
        messages.push_back(std::move(j));
    }
    seed["messages"] = messages;

    Json read = Json::array();
    for (const auto& [key, marker] : st.readMarkers) {
        const auto& [user, room] = key;
        auto found = indexByRoom.find(room);
        // A marker for a room without messages, or one that was never set above 0, has no position
        // to point at.
        if (found == indexByRoom.end() || marker.msg_id <= 0) continue;
        // The newest message of the room at or below the marker.
        std::optional<size_t> index;
        // The ids ascend, so the last match wins. With ids 3, 7, 9 at positions 0, 2, 5, a marker
        // at 8 gives 2; a marker at 2 matches nothing and is skipped.
        for (const auto& [msgId, i] : found->second)
            if (msgId <= marker.msg_id) index = i;
        if (!index) continue;
        Json r{{"user_id", user}, {"upto", *index}};
        if (auto pair = st.privatePair(room))
            r["private"] = Json::array({pair->first, pair->second});
        else
            r["chatroom"] = room;
        read.push_back(std::move(r));
    }
    seed["read"] = read;
    seed["invitations"] = invitationsJson(st);

    // Sessions signed in by hand (not the control API's own), so a host
    // started again from the dump still knows the tokens its clients hold.
    Json sessions = Json::array();
    for (const auto& [token, s] : st.sessions) {
        // Sessions that are no longer live are dropped as well, so a reload does not revive them.
        if (s.puppet || !st.liveSession(token)) continue;
        Json j{{"token", token}, {"user_id", s.user_id}, {"created", s.created}};
        if (s.typedZvid) j["typed_zv_id"] = *s.typedZvid;
        sessions.push_back(std::move(j));
    }
    seed["sessions"] = sessions;
    dumpMoney(st, seed);
    dumpTags(st, seed);
    dumpPlans(st, seed);
    dumpGroupBook(st, seed);
    return seed;
}

}  // namespace devhost
