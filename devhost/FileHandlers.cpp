// The file service: uploads, downloads with byte ranges, stickers and the
// video-upload ticket.
#include "devhost/Service.h"
#include "devhost/Util.h"

#include <algorithm>
#include <charconv>

namespace devhost {

namespace {
// Splits at commas and drops empty items, so "a,,b" and "a,b," both give a and b, and an empty
// string gives an empty list.
std::vector<std::string> splitOwners(const std::string& s) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t comma = s.find(',', pos);
        std::string item =
            s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

// Reduces a content type to its media type and settles on one spelling for JPEG. An upload that
// names no type is stored as plain binary, so a download has a type to send.
std::string normalMime(std::string type) {
    type = mediaType(type);
    if (type == "image/jpg") return "image/jpeg";
    return type.empty() ? "application/octet-stream" : type;
}

// Adds a file under a fresh random key and returns the entry in st.files. The text and bytes are
// taken by value, so a caller may pass fields of an already stored file and the new entry becomes
// an independent copy.
StoredFile& storeFile(State& st, std::string type, std::string mime, std::string bytes,
                      std::set<std::string> owners) {
    StoredFile f;
    f.key = randomHex32();
    f.type = std::move(type);
    f.mime = std::move(mime);
    // The hash is taken before the bytes are moved away on the next line; fileStsGet compares it
    // to find a file that is already here.
    f.md5 = md5hex(bytes);
    f.bytes = std::move(bytes);
    f.owners = std::move(owners);
    // std::move is only a cast, so f.key is still intact when it is used to create the map entry;
    // the contents move in the assignment after that.
    return st.files[f.key] = std::move(f);
}

// Stores an upload. The "type" parameter decides who may do it and who owns the result: rooms for
// chat files, the user for his own avatar, the group for a group avatar.
Reply put(Call& c) {
    const Part* file = nullptr;
    // If several parts are named "file", the last one counts.
    for (const Part& p : c.files)
        if (p.name == "file") file = &p;
    if (!file || file->body.empty()) return c.refuse("badFile");
    if (file->body.size() > c.st.settings.maxUploadBytes) return c.refuse("fileTooLarge");
    const std::string type = c.param("type"), owner = c.param("owner"), viewer = c.user->user_id;
    if (type == "message" || type == "audio") {
        std::vector<std::string> rooms = splitOwners(c.param("owners"));
        // The single "owner" is used only when "owners" yields no room.
        if (rooms.empty() && !owner.empty()) rooms.push_back(owner);
        if (rooms.empty()) return c.refuse("noPermission");
        // Every room is checked before anything is stored, so one foreign room refuses the whole
        // upload.
        for (const std::string& r : rooms)
            if (!c.st.inRoom(viewer, r)) return c.refuse("noPermission");
        // Voice messages are fetched under "type=message" like every chat file.
        std::string mime = type == "audio" ? "audio/mpeg" : normalMime(file->contentType);
        StoredFile& f = storeFile(c.st, "message", mime, file->body, {rooms.begin(), rooms.end()});
        return c.ok(Json{{"file_key", f.key}});
    }
    if (type == "user_avatar") {
        if (owner != viewer) return c.refuse("noPermission");
        StoredFile& f = storeFile(c.st, type, normalMime(file->contentType), file->body, {viewer});
        // User and group avatars share this map, keyed by the owner's id. The formats differ in
        // length, 8 digits for a user and 10 for a group, so the two kinds do not collide.
        c.st.avatars[viewer] = f.key;
        // The key is also kept on the user, since userDetail reports user_image from there and not
        // from the avatar map.
        c.user->user_image = f.key;
        return c.ok(Json{{"file_key", f.key}});
    }
    if (type == "group_avatar") {
        std::string role = c.st.groupRole(owner, viewer);
        // Only these two roles may change the picture; any other answer from groupRole is refused.
        if (role != "1" && role != "2") return c.refuse("noPermission");
        StoredFile& f = storeFile(c.st, type, normalMime(file->contentType), file->body, {owner});
        c.st.avatars[owner] = f.key;
        return c.ok(Json{{"file_key", f.key}});
    }
    return c.refuse("badRequest");
}

// Parses a whole unsigned decimal. Empty text, a sign, trailing characters as in "12a" and values
// beyond 64 bits all give no value, which callers can tell apart from a real 0.
std::optional<uint64_t> number(std::string_view s) {
    uint64_t v = 0;
    if (s.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Serves bytes, honouring one "bytes=a-b", "bytes=a-" or "bytes=-n" range.
Reply serveBytes(const std::string& bytes, const std::string& mime, const std::string& range) {
    Reply r;
    r.contentType = mime;
    r.headers.push_back({"Accept-Ranges", "bytes"});
    const uint64_t total = bytes.size();
    std::string_view spec = range;
    // Without a byte range, or with several ranges in one header, the whole content is sent with
    // the reply's default status.
    if (spec.rfind("bytes=", 0) != 0 || spec.find(',') != std::string_view::npos) {
        r.body = bytes;
        return r;
    }
    spec.remove_prefix(6);
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) {
        r.body = bytes;
        return r;
    }
    // A missing number tells the forms apart: no first number means a suffix range, no second one
    // means up to the end.
    auto a = number(spec.substr(0, dash)), b = number(spec.substr(dash + 1));
    uint64_t first = 0, last = 0;
    if (a) {
        first = *a;
        // The end is inclusive and cut to the last byte. For 10 bytes, "bytes=8-20" gives 8 to 9
        // and "bytes=4-" gives 4 to 9. The checks on total keep an empty file from wrapping below
        // zero.
        last = b ? std::min(*b, total ? total - 1 : 0) : (total ? total - 1 : 0);
        if (b && *b < *a) {
            r.body = bytes;  // a malformed range is ignored
            return r;
        }
    } else if (b && *b > 0) {
        // The last n bytes: for 10 bytes, "bytes=-3" gives 7 to 9. A suffix longer than the file
        // starts at 0 and so covers all of it.
        first = total > *b ? total - *b : 0;
        last = total ? total - 1 : 0;
    } else {
        r.body = bytes;
        return r;
    }
    // Nothing can be served from here, so the reply gives only the total size. This also keeps
    // substr below from being called with a start past the end.
    if (total == 0 || first >= total) {
        r.status = 416;
        r.headers.push_back({"Content-Range", "bytes */" + std::to_string(total)});
        return r;
    }
    r.status = 206;
    // Both ends are inclusive, hence the + 1: 2 to 5 is four bytes, reported as "bytes 2-5/10" for
    // a file of 10.
    r.body = bytes.substr(first, last - first + 1);
    r.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" +
                                              std::to_string(last) + "/" + std::to_string(total)});
    return r;
}

// Avatars are looked up by owner, through the avatar map, and the key parameter is ignored; chat
// files and stickers are looked up by key. In both cases the stored type must equal the requested
// one, otherwise the answer is 404.
Reply get(Call& c) {
    const std::string owner = c.param("owner"), type = c.param("type"), key = c.param("file_key");
    const StoredFile* found = nullptr;
    if (type == "user_avatar" || type == "group_avatar") {
        auto a = c.st.avatars.find(owner);
        if (a != c.st.avatars.end()) {
            auto f = c.st.files.find(a->second);
            if (f != c.st.files.end() && f->second.type == type) found = &f->second;
        }
    } else if (type == "message" || type == "user_sticker") {
        auto f = c.st.files.find(key);
        // With fileOwnerCheck on, the named owner must be among the file's owners: a room for chat
        // files, a user for stickers.
        if (f != c.st.files.end() && f->second.type == type &&
            (!c.st.settings.fileOwnerCheck || f->second.owners.count(owner)))
            found = &f->second;
    }
    if (!found) return textReply(404, "404 file not found");
    return serveBytes(found->bytes, found->mime, c.req.header("range"));
}

// Looking up a user who has no list creates an empty one, which the dump leaves out.
bool holdsSticker(State& st, const std::string& user, const std::string& key) {
    auto& list = st.stickers[user];
    return std::find(list.begin(), list.end(), key) != list.end();
}

// Copies a file between a chat and the viewer's stickers, in either direction. The copy gets its
// own key and owner, so the two can be fetched and listed independently.
Reply set(Call& c) {
    const std::string key = c.param("file_key"), from = c.param("from"),
                      fromType = c.param("from_type"), owner = c.param("owner"),
                      type = c.param("type"), viewer = c.user->user_id;
    auto f = c.st.files.find(key);
    if (fromType == "message" && type == "user_sticker") {
        if (owner != viewer || !c.st.inRoom(viewer, from)) return c.refuse("noPermission");
        // Being in the room is not enough: the file must be a chat file that belongs to that same
        // room.
        if (f == c.st.files.end() || f->second.type != "message" || !f->second.owners.count(from))
            return c.refuse("noFile");
        auto& list = c.st.stickers[viewer];
        // Checked before the copy is made, so a full list leaves no stray file behind.
        if (list.size() >= c.st.settings.stickerMax) return c.refuse("stickerFull");
        StoredFile& copy =
            storeFile(c.st, "user_sticker", f->second.mime, f->second.bytes, {viewer});
        list.push_back(copy.key);
        // The stamp is stored under the copy's key; list and the dump report it as the update
        // time.
        c.st.stickerStamps[copy.key] = c.t;
        return c.ok(Json{{"file_key", copy.key}});
    }
    if (fromType == "user_sticker" && type == "message") {
        if (from != viewer) return c.refuse("noPermission");
        if (f == c.st.files.end() || !holdsSticker(c.st, viewer, key)) return c.refuse("noFile");
        if (!c.st.inRoom(viewer, owner)) return c.refuse("noPermission");
        StoredFile& copy = storeFile(c.st, "message", f->second.mime, f->second.bytes, {owner});
        return c.ok(Json{{"file_key", copy.key}});
    }
    return c.refuse("badRequest");
}

// A missing or non-array parameter gives an empty list and entries that are not strings are
// skipped. For del that means nothing is removed, for sort that the order stays.
std::vector<std::string> keysParam(const Call& c) {
    std::vector<std::string> out;
    auto it = c.params.find("file_keys");
    if (it != c.params.end() && it->is_array())
        for (const Json& k : *it)
            if (k.is_string()) out.push_back(k.get<std::string>());
    return out;
}

// Takes keys off the viewer's list only; the stored files remain. Keys he does not hold are passed
// over, so repeating a request still succeeds.
Reply del(Call& c) {
    if (c.param("owner") != c.user->user_id) return c.refuse("noPermission");
    auto& list = c.st.stickers[c.user->user_id];
    for (const std::string& k : keysParam(c)) {
        auto it = std::find(list.begin(), list.end(), k);
        if (it != list.end()) list.erase(it);
    }
    return c.ok(Json::object());
}

// Puts the named stickers first and the rest after them in their old order. With a, b, c, d held,
// the keys c, x, a, c give c, a, b, d: the unknown x and the second c are ignored, and no sticker
// is lost when the request names just some.
Reply sort(Call& c) {
    if (c.param("owner") != c.user->user_id) return c.refuse("noPermission");
    auto& list = c.st.stickers[c.user->user_id];
    std::vector<std::string> ordered;
    for (const std::string& k : keysParam(c))
        if (std::find(list.begin(), list.end(), k) != list.end() &&
            std::find(ordered.begin(), ordered.end(), k) == ordered.end())
            ordered.push_back(k);
    for (const std::string& k : list)
        if (std::find(ordered.begin(), ordered.end(), k) == ordered.end()) ordered.push_back(k);
    list = ordered;
    return c.ok(Json::object());
}

Reply list(Call& c) {
    if (c.param("owner") != c.user->user_id) return c.refuse("noPermission");
    const auto& keys = c.st.stickers[c.user->user_id];
    // A missing or unreadable number falls back to the first page of 20.
    uint64_t offset = number(c.param("offset")).value_or(0),
             limit = number(c.param("limit")).value_or(20);
    Json rows = Json::array();
    for (uint64_t i = offset; i < keys.size() && i < offset + limit; ++i)
        rows.push_back(Json{{"file_key", keys[i]},
                            {"updated_at", std::to_string(c.st.stickerStamps[keys[i]])},
                            {"state", 1}});
    // The total counts the whole list, not this page: with 25 stickers, offset 20 returns 5 rows
    // and a total of 25.
    return c.ok(Json{{"list", rows}, {"total", keys.size()}});
}

// Hands out a ticket for a video upload, unless a chat file with the same hash is already stored;
// then it answers "exists" with that file's key and dimensions.
Reply fileStsGet(Call& c) {
    const std::string room = c.param("chatroom"), hashed = asciiLower(c.param("hashed"));
    if (!c.st.inRoom(c.user->user_id, room))
        return c.refuse(room.size() <= 10 ? "noGroupMember" : "noFriend");
    for (const auto& [key, f] : c.st.files)
        if (!hashed.empty() && f.md5 == hashed && f.type == "message") {
            Reply r = refuseReply("exists", c.rid, c.t, "2");
            // The refusal is built as finished text, so it is parsed again to add the details of
            // the existing file under "d".
            Json body = Json::parse(r.body);
            body["d"] = Json{{"w", f.width}, {"h", f.height}, {"d", f.duration}, {"src", key}};
            return jsonReply(200, body);
        }
    const std::string code = randomHex32();
    const int64_t expires = c.st.now() + c.st.settings.vodTtlMs;
    // Filled by position, so the values must follow the order of the fields in VodCredential. The
    // expiry goes in twice, as text for the client and as a number.
    VodCredential cred{randomHex32(), randomHex32(), randomHex32(), isoUtc(expires), code,
                       c.user->user_id, room, hashed, expires, false};
    Json token{{"status", "1"},
               {"access_key_id", cred.accessKeyId},
               {"access_key_secret", cred.accessKeySecret},
               {"security_token", cred.securityToken},
               {"expiration", cred.expiration},
               {"verification_code", code}};
    // Kept under the access key id, one of the values the client receives in its token.
    c.st.vodCredentials[cred.accessKeyId] = cred;
    Json oss{{"endpoint", c.req.apiBase + "/__vod"},
             {"bucket", c.st.settings.vodBucket},
             {"dir", "input/"}};
    return c.ok(Json{{"token", token}, {"ossinfo", oss}});
}
}  // namespace

// Binds each handler to its method and path, along with the way its parameters are read: put needs
// the multipart form for its file part, get and list take theirs from the query.
void addFileRoutes(RouteTable& routes) {
    routes[{"POST", "/api/file/v2/put"}] = Route{false, BodyKind::Multipart, true, true, put};
    routes[{"GET", "/api/file/v2/get"}] = Route{true, BodyKind::Query, true, false, get};
    routes[{"POST", "/api/file/v2/set"}] = Route{false, BodyKind::Unwrapped, true, true, set};
    routes[{"POST", "/api/file/v2/del"}] = Route{false, BodyKind::Unwrapped, true, true, del};
    routes[{"POST", "/api/file/v2/sort"}] = Route{false, BodyKind::Unwrapped, true, true, sort};
    routes[{"GET", "/api/file/v2/list"}] = Route{false, BodyKind::Query, true, true, list};
    routes[{"POST", "/api/srvc/v1/fileStsGet"}] =
        Route{false, BodyKind::Envelope, true, true, fileStsGet};
}

}  // namespace devhost
