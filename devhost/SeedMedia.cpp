// The seed's files: the "files" section a dump writes, avatars and stickers
// of users, group avatars, files of messages, and invitations. A file named
// by path is read from below the seed's folder, never from elsewhere.
#include "devhost/Fields.h"
#include "devhost/MediaInfo.h"
#include "devhost/Mp4Info.h"
#include "devhost/State.h"
#include "devhost/Util.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

namespace devhost {

namespace {
namespace fs = std::filesystem;

// The largest file a seed may name: the largest video the service takes.
constexpr uintmax_t kMaxSeedFileBytes = 100u << 20;
// The values a stored file's type may have. seedFile compares the type as well as the key, so a
// sticker's key is refused where an avatar is wanted.
const std::set<std::string> kStoredTypes = {"message", "user_sticker", "user_avatar",
                                            "group_avatar"};

// Names one entry in error texts: "files" and 2 give "seed.files[2]", to which callers append a
// field such as ".owners".
std::string entryAt(const char* section, size_t i) {
    return std::string("seed.") + section + "[" + std::to_string(i) + "]";
}

// The bytes of a file named relative to the seed's folder. The name comes
// from a seed, which a control call may hand in: an absolute name, a ".."
// step or a link leading out of the folder is refused, so a seed can only
// ever read what lies below its own folder.
std::optional<std::string> readBelow(const std::string& dir, const std::string& name,
                                     std::string* error) {
    if (dir.empty()) {
        *error = "no seed folder to read \"" + name + "\" from";
        return std::nullopt;
    }
    const fs::path rel(name);
    bool stepsUp = false;
    // Compares whole path components, so "a/../b" is refused even though it would end up inside
    // the folder, while a file called "a..b" passes.
    for (const auto& part : rel) stepsUp = stepsUp || part == "..";
    if (name.empty() || rel.is_absolute() || stepsUp) {
        *error = "want a path inside the seed's folder";
        return std::nullopt;
    }
    std::error_code ec;
    // canonical resolves links and fails for a path that does not exist. The comparison below
    // therefore sees the place a link really leads to, and a missing file ends as "cannot read".
    const fs::path base = fs::canonical(dir, ec);
    const fs::path full = ec ? fs::path() : fs::canonical(base / rel, ec);
    // The closing slash keeps a sibling folder out: with base "/srv/seed", the path "/srv/seed2/x"
    // would match the bare prefix but does not match "/srv/seed/". The folder itself, named as
    // ".", fails for the same reason.
    const std::string baseText = base.string() + "/";
    if (ec || full.string().compare(0, baseText.size(), baseText) != 0) {
        *error = ec ? "cannot read \"" + name + "\"" : "want a path inside the seed's folder";
        return std::nullopt;
    }
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. A
    // file of exactly 104857600 bytes still passes, and a folder is turned away by the
    // regular-file test.
    const uintmax_t size = fs::file_size(full, ec);
    if (ec || !fs::is_regular_file(full) || size > kMaxSeedFileBytes) {
        *error = "cannot read \"" + name + "\" (a file of at most 100 MiB)";
        return std::nullopt;
    }
    std::ifstream in(full, std::ios::binary);
    // The buffer has the size measured above. A file that shrank since then makes the read fail
    // instead of leaving zero bytes at the end; an empty file gives an empty string, not an error.
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        *error = "cannot read \"" + name + "\"";
        return std::nullopt;
    }
    return bytes;
}

bool keyText(const std::string& key) {
    // Static, so the expression is compiled once and not for each entry.
    static const std::regex form("^[0-9A-Za-z_-]{1,64}$");
    return std::regex_match(key, form);
}

}  // namespace

// Returns the error text, or nullopt when all went well; a seed without "files" is fine. It has to
// run before anything that refers to a file by {"file_key"}, because seedFile looks such keys up
// in the map filled here.
std::optional<std::string> State::loadFiles(const Json& seed) {
    auto list = seed.find("files");
    if (list == seed.end()) return std::nullopt;
    if (!list->is_array()) return std::string("seed.files: not an array");
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        const std::string where = entryAt("files", i);
        if (!j.is_object()) return where + ": not an object";
        StoredFile f;
        f.key = textField(j, "file_key");
        if (!keyText(f.key)) return where + ".file_key: want 1…64 letters, digits, \"_\" or \"-\"";
        // Keys come from the seed as given, not from the content, so two entries with equal bytes
        // may stand side by side as long as their keys differ.
        if (files.count(f.key)) return where + ".file_key: duplicate";
        f.type = textField(j, "type");
        if (!kStoredTypes.count(f.type))
            return where + ".type: want message, user_sticker, user_avatar or group_avatar";
        f.mime = textField(j, "mime", "application/octet-stream");
        auto bytes = base64Decode(textField(j, "data"));
        if (!bytes) return where + ".data: want base64 text";
        f.bytes = std::move(*bytes);
        // Taken over the decoded bytes, as seedFile does for files read by path, so both sources
        // yield the same md5 for the same content.
        f.md5 = md5hex(f.bytes);
        if (auto o = j.find("owners"); o != j.end()) {
            if (!o->is_array()) return where + ".owners: not an array";
            for (const Json& owner : *o) {
                if (!owner.is_string()) return where + ".owners: want ids as text";
                f.owners.insert(owner.get<std::string>());
            }
        }
        f.width = intField(j, "width", 0);
        f.height = intField(j, "height", 0);
        f.duration = textField(j, "duration", "0");
        // std::move is only a cast here; f.key is still intact when it picks the slot, and the
        // move happens in the assignment after that.
        files[f.key] = std::move(f);
    }
    return std::nullopt;
}

// Turns a reference into the key of a stored file. Here nullopt means failure, with the text in
// *error, the reverse of the load methods. The owners set must not be empty, since its first
// element goes into the key of avatars and stickers.
std::optional<std::string> State::seedFile(const Json& ref, const std::string& where,
                                           const std::string& type,
                                           const std::set<std::string>& owners,
                                           std::string* error) {
    if (ref.is_object()) {
        const std::string key = textField(ref, "file_key");
        auto f = files.find(key);
        if (f == files.end() || f->second.type != type) {
            *error = where + ".file_key: want the key of a " + type + " file of seed.files";
            return std::nullopt;
        }
        // The owners argument plays no part for a file named by key: the entry keeps the owners
        // its own "owners" list gave it.
        return key;
    }
    if (!ref.is_string()) {
        *error = where + ": want a path or {\"file_key\"}";
        return std::nullopt;
    }
    std::string why;
    auto bytes = readBelow(seedDir, ref.get<std::string>(), &why);
    if (!bytes) {
        *error = where + ": " + why;
        return std::nullopt;
    }
    // Stays empty for a chat file, because the bytes alone do not decide it here; seedMessageFile
    // fills it in once it has read them as the message's type demands.
    std::string mime;
    if (type != "message") {
        auto picture = readPictureInfo(*bytes);
        if (!picture) {
            *error = where + ": not a PNG, JPEG or GIF picture";
            return std::nullopt;
        }
        mime = picture->mime;
    }
    // The same bytes make the same key on every load; a chat file shared by
    // two rooms is one file with both owners, like a forwarded one.
    const std::string md5 = md5hex(*bytes);
    // Avatars and stickers mix type and owner into the key, so the same picture used by u1 and u2
    // hashes "user_avatar:u1:…" and "user_avatar:u2:…" and becomes two files, each with its own
    // owner.
    const std::string key =
        type == "message" ? md5 : md5hex(type + ":" + *owners.begin() + ":" + md5);
    // operator[] adds a blank entry for an unseen key, and the empty key field marks it as new.
    // For a known key the stored content stays and just the owners grow.
    StoredFile& f = files[key];
    if (f.key.empty()) {
        f.key = key;
        f.type = type;
        f.mime = mime;
        f.md5 = md5;
        f.bytes = std::move(*bytes);
    }
    f.owners.insert(owners.begin(), owners.end());
    return key;
}

// Builds the content of a message from its file, or gives nullopt with *error set. The caller must
// have made sure that entry has "file", as at() throws without it. The room becomes the owner of a
// file named by path.
std::optional<Json> State::seedMessageFile(const Json& entry, const std::string& where,
                                           const std::string& room, const std::string& msgType,
                                           std::string* error) {
    const std::string field = where + ".file";
    if (msgType != "img" && msgType != "audio" && msgType != "video") {
        *error = field + ": only an img, audio or video message has a file";
        return std::nullopt;
    }
    auto key = seedFile(entry.at("file"), field, "message", {room}, error);
    if (!key) return std::nullopt;
    StoredFile& f = files[*key];
    if (msgType == "img") {
        auto picture = readPictureInfo(f.bytes);
        if (!picture) {
            *error = field + ": not a PNG, JPEG or GIF picture";
            return std::nullopt;
        }
        // Filled only while empty, so a type declared in seed.files, or set by an earlier message
        // with the same bytes, is kept.
        if (f.mime.empty()) f.mime = picture->mime;
        return Json{{"src", f.key}, {"width", picture->width}, {"height", picture->height}};
    }
    if (msgType == "audio") {
        auto seconds = readMp3Seconds(f.bytes);
        if (!seconds) {
            *error = field + ": not an MP3 clip";
            return std::nullopt;
        }
        if (f.mime.empty()) f.mime = "audio/mpeg";
        // Rounds to whole seconds but never below one: 0.3 s rounds to 0 and is raised to 1, 2.5 s
        // becomes 3.
        const long whole = std::max(1L, std::lround(*seconds));
        return Json{{"src", f.key}, {"time", std::to_string(whole)}};
    }
    const Mp4Info info = readMp4Info(f.bytes);
    if (info.width <= 0 || info.height <= 0) {
        *error = field + ": not an MP4 video with a picture track";
        return std::nullopt;
    }
    if (f.mime.empty()) f.mime = "video/mp4";
    // The measured values replace any that seed.files gave, so the stored file and the message
    // agree.
    f.width = info.width;
    f.height = info.height;
    f.duration = mmss(info.seconds);
    // Width and height go out as numbers, while time and size are text.
    return Json{{"src", f.key},
                {"time", f.duration},
                {"height", f.height},
                {"width", f.width},
                {"size", std::to_string(f.bytes.size())}};
}

// Relies on "users" being present and checked, since at() throws otherwise, and on loadFiles
// having run for references by key. Returns the error text or nullopt.
std::optional<std::string> State::loadUserMedia(const Json& seed) {
    std::string error;
    const Json& us = seed.at("users");
    const int64_t start = now();
    for (size_t i = 0; i < us.size(); ++i) {
        const Json& u = us[i];
        const std::string where = entryAt("users", i), id = textField(u, "user_id");
        if (auto a = u.find("avatar"); a != u.end() && !a->is_null()) {
            auto key = seedFile(*a, where + ".avatar", "user_avatar", {id}, &error);
            if (!key) return error;
            // The key is kept in two places, the avatars map and the user's own record; a change
            // to one needs the other.
            avatars[id] = *key;
            users[id].user_image = *key;
        }
        auto ss = u.find("stickers");
        if (ss == u.end()) continue;
        if (!ss->is_array()) return where + ".stickers: not an array";
        auto& list = stickers[id];
        for (size_t k = 0; k < ss->size(); ++k) {
            const Json& s = (*ss)[k];
            const std::string swhere = where + ".stickers[" + std::to_string(k) + "]";
            auto key = seedFile(s, swhere, "user_sticker", {id}, &error);
            if (!key) return error;
            // Keys made from paths depend on content, so two file names with identical bytes count
            // as the same sticker too.
            if (std::find(list.begin(), list.end(), *key) != list.end())
                return swhere + ": the same sticker twice";
            list.push_back(*key);
            // Stickers without "updated_at" all get the one time taken at the start of the load.
            stickerStamps[*key] = intField(s, "updated_at", start);
        }
        // Checked after the list is filled; exactly stickerMax stickers are allowed.
        if (list.size() > settings.stickerMax) return where + ".stickers: more than sticker_max";
    }
    auto gs = seed.find("groups");
    if (gs == seed.end()) return std::nullopt;
    for (size_t i = 0; i < gs->size(); ++i) {
        const Json& g = (*gs)[i];
        auto a = g.find("avatar");
        if (a == g.end() || a->is_null()) continue;
        const std::string id = textField(g, "group_id");
        auto key = seedFile(*a, entryAt("groups", i) + ".avatar", "group_avatar", {id}, &error);
        if (!key) return error;
        avatars[id] = *key;
    }
    return std::nullopt;
}

// The users must be loaded first, as both ends of each invitation are looked up among them.
std::optional<std::string> State::loadInvitations(const Json& seed) {
    auto list = seed.find("invitations");
    if (list == seed.end()) return std::nullopt;
    if (!list->is_array()) return std::string("seed.invitations: not an array");
    const int64_t start = now();
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        const std::string where = entryAt("invitations", i);
        if (!j.is_object()) return where + ": not an object";
        const std::string from = textField(j, "from"), to = textField(j, "to");
        if (!users.count(from) || !users.count(to) || from == to)
            return where + ": want two different known users in \"from\" and \"to\"";
        // The pair is ordered: an invitation from a to b and one from b to a are two entries and
        // may both be present.
        if (invitations.count({from, to})) return where + ": the same pair twice";
        Invitation inv;
        const std::string state = textField(j, "state", "pending");
        if (state == "pending")
            inv.state = Invitation::State::Pending;
        else if (state == "accepted")
            inv.state = Invitation::State::Accepted;
        else if (state == "refused")
            inv.state = Invitation::State::Refused;
        else if (state == "expired")
            inv.state = Invitation::State::Expired;
        else
            return where + ".state: want pending, accepted, refused or expired";
        inv.acceptedVia = textField(j, "accepted_via");
        if (inv.state == Invitation::State::Refused) {
            // Without "refused_by" the invited user counts as the one who refused; naming the
            // sender is allowed as well.
            inv.refusedBy = textField(j, "refused_by", to);
            if (inv.refusedBy != from && inv.refusedBy != to)
                return where + ".refused_by: not of the pair";
        }
        // An absolute "created" wins over "age_ms". With start at 1000000, an age of 60000 gives
        // 940000; a negative age counts as 0, so it cannot put the creation in the future.
        inv.created = j.contains("created")
                          ? intField(j, "created", start)
                          : start - std::max<int64_t>(0, intField(j, "age_ms", 0));
        inv.stamp = tick();
        // Adds one sender's texts to inv as a single thread entry; as in the method around it, a
        // returned string is an error.
        auto addEntry = [&](const std::string& sender, const Json& msgs,
                            const std::string& field) -> std::optional<std::string> {
            if (!msgs.is_array()) return field + ": want an array of texts";
            // The id is used up even if the list turns out empty and the entry is dropped below,
            // so ids rise but may have gaps.
            ThreadEntry e{nextThreadId++, sender, {}};
            for (const Json& m : msgs) {
                if (!m.is_string()) return field + ": want an array of texts";
                e.msgs.push_back(m.get<std::string>());
            }
            if (!e.msgs.empty()) inv.thread.push_back(std::move(e));
            return std::nullopt;
        };
        // "msgs" is the short form for one entry by the sender of the invitation. It is handled
        // before "thread", so it comes first when both are given.
        if (auto m = j.find("msgs"); m != j.end())
            if (auto e = addEntry(from, *m, where + ".msgs")) return e;
        if (auto t = j.find("thread"); t != j.end()) {
            if (!t->is_array()) return where + ".thread: not an array";
            for (size_t k = 0; k < t->size(); ++k) {
                const std::string twhere = where + ".thread[" + std::to_string(k) + "]";
                const std::string sender = textField((*t)[k], "sender");
                if (sender != from && sender != to) return twhere + ".sender: not of the pair";
                // A thread entry lacking "msgs" passes a null value, which addEntry refuses as not
                // an array; at the top level "msgs" may be left out.
                if (auto e = addEntry(sender, (*t)[k].value("msgs", Json()), twhere + ".msgs"))
                    return e;
            }
        }
        // Stored last, so an entry that failed a check above never reaches the map.
        invitations[{from, to}] = std::move(inv);
    }
    return std::nullopt;
}

}  // namespace devhost
