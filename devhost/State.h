// The host's in-memory model: users, sessions, one-time values, files,
// friends, groups, chat rooms and their messages, the request log, fault
// rules and the host clock. Owned by the server's one I/O thread, so it needs
// no lock.
#pragma once

#include "devhost/Bodies.h"
#include "devhost/GroupModel.h"
#include "devhost/Money.h"
#include "devhost/Plans.h"
#include "devhost/PushHub.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace devhost {

// The privacy switches a user sets; each is "1" (allowed) unless the seed or
// the user turned it off.
inline constexpr const char* kPrivacyFlags[] = {
    "is_allow_find_by_id", "is_allow_find_by_group", "is_allow_invite_to_group",
    "is_allow_red",        "is_allow_transfer",      "is_manual_validate"};

struct User {
    std::string user_id, zv_id, user_name, user_sex, user_area, note, user_image;
    std::map<std::string, std::string> privacy;  // every flag of kPrivacyFlags
    std::optional<std::string> digest;           // md5hex(UPPER(zv_id) + password)
    std::string partnerName;                     // empty when the user has no partner account
    std::string partnerDigest;                   // md5hex(lower(name) + md5hex(password))
    bool frozen = false;
    // The next own or partner login must carry the slider fields; set by the
    // control, or after settings.sliderAfterFailures wrong passwords in a row.
    bool sliderRequired = false;
    int failedLogins = 0;
    int64_t profile_stamp = 0;  // a profile change reaches every list naming the user
};

struct Session {
    std::string token, user_id;
    std::optional<std::string> typedZvid;  // the account text of an own-account login
    int64_t created = 0;
    bool revoked = false;
    bool rotateArmed = false;  // the next envelope reply becomes a "-3"
    bool puppet = false;       // made for the control API's calls as this user
};

// A login key, partner token or upload ticket: used once, until it expires.
struct OneTimeValue {
    std::string owner;
    int64_t expires = 0;
    bool used = false;
};

struct StoredFile {
    std::string key, type, mime, bytes, md5;
    std::set<std::string> owners;
    // What a known-MD5 answer reports of a video; zero for other files.
    int64_t width = 0, height = 0;
    std::string duration = "0";
};

// The credentials handed out with an upload ticket, kept so the fake video
// endpoint can check an upload against them.
struct VodCredential {
    std::string accessKeyId, accessKeySecret, securityToken, expiration;
    std::string verificationCode, userId, room, hashed;
    int64_t expires = 0;
    bool used = false;
};

// U lists V: one direction of a friendship. A removed edge stays as a
// tombstone so incremental lists can report it once.
struct FriendEdge {
    std::string user_alias, is_mute = "0", is_top = "0";
    int64_t stamp = 0;
    bool deleted = false;
};

// U blocks V; an unblock keeps the record (blocked false) for its stamp.
struct Block {
    bool blocked = true;
    int64_t stamp = 0;
};

// One text of an invitation's thread.
struct ThreadEntry {
    int64_t msg_id = 0;
    std::string sender;
    std::vector<std::string> msgs;
};

// The invitation of one ordered pair (inviter, invitee), with its thread.
// Each side sees its own "invite_state" of it.
struct Invitation {
    enum class State { Pending, Accepted, Refused, Expired };
    State state = State::Pending;
    std::string acceptedVia;  // "passed" (at once) or "accept"
    std::string refusedBy;    // who refused: the invitee unless the seed says otherwise
    int64_t created = 0, stamp = 0;
    std::vector<ThreadEntry> thread;
};

// A waiting invitation lapses after this much host time.
inline constexpr int64_t kInvitationTtlMs = 7LL * 24 * 3600 * 1000;

// Whether the invitation is over for good at host time `now`: seeded as
// expired, or still waiting past its time to live.
inline bool invitationExpired(const Invitation& inv, int64_t now) {
    return inv.state == Invitation::State::Expired ||
           (inv.state == Invitation::State::Pending && now - inv.created >= kInvitationTtlMs);
}

// One user's place in a group. Every period of belonging is kept, so a
// former member still sees what was sent while he belonged.
struct Membership {
    std::string role = "3";  // "1" owner, "2" admin, "3" member
    std::string member_alias, is_mute = "0", is_top = "0";
    std::vector<std::pair<int64_t, int64_t>> periods;  // joined, left (INT64_MAX while in)
    int64_t joined = 0;
    int64_t stamp = 0;
    bool left = false;  // tombstone
};

struct Group {
    std::string group_id, group_no, group_name, group_info, group_annc;
    // "is_allow_add", "is_allow_card", "is_allow_find", "is_allow_invited",
    // "is_manual_validate", "is_allow_share", "is_ban_all"
    std::map<std::string, std::string> flags;
    std::set<std::string> ban_list;
    bool dismissed = false;
    int64_t info_stamp = 0;
    std::map<std::string, Membership> members;  // by user id, former members included
};

// A user's named set of friends, members in the order they were added.
struct Tag {
    std::string tag_id, owner, tag_name;
    std::vector<std::string> members;
};

struct Message {
    int64_t msg_id = 0;
    std::string chatroom, sender, msg_type, msg, uuid, name, role, del, del_by, p = "msgSend";
    Json at_uids = Json::array();
    int64_t time = 0, stamp = 0;
};

struct Room {
    std::string id;
    bool group = false;
    std::vector<Message> messages;  // ascending msg_id
    int64_t version = 0;            // "msg_ver": counts every change of the room
};

// A read or clear marker of one user in one room.
struct Marker {
    int64_t msg_id = 0;
    int64_t stamp = 0;
};

using UserRoom = std::pair<std::string, std::string>;

struct Settings {
    std::string randomHeader;
    bool strict = false;
    Json limits;
    int64_t loginKeyTtlMs = 300000;
    int64_t tokenTtlMs = 0;  // 0: tokens do not expire
    size_t maxUploadBytes = 20u << 20;
    size_t stickerMax = 300;
    bool fileOwnerCheck = true;
    std::string partnerSaltWord;
    // The forced-reset identity check's salt: 14 characters, lower-case
    // letters and one "_". Empty: whatever salt the request carries.
    std::string identitySalt;
    // Wrong passwords in a row after which a login needs the slider; 0: never.
    int64_t sliderAfterFailures = 0;
    std::string tenantName = "测试租户";
    // The tenant's logo paths on this host, as the tenant configuration names them.
    std::string tenantLogoMobile = "/static/logo.png", tenantLogoPc = "/static/logo.png";
    // Where the applet test page is served, and how long an applet token lasts.
    std::string appletPath = "/__applet/index.html";
    int64_t appletTokenTtlMs = 2LL * 3600 * 1000;
    std::string vodBucket = "devhost-vod";
    int64_t vodTtlMs = 900000;
    bool vodRequireSignature = false;
    // How long the video service "processes" an accepted upload before the
    // video is stored and its message pushed; 0 does both before the reply.
    int64_t vodProcessMs = 500;
    // A push socket that receives nothing (no ping) for this long is closed
    // with 1001 "idle": a little over three of the client's 30 s heartbeats.
    int64_t wsIdleTimeoutMs = 95000;
    int64_t wsHandshakeTimeoutMs = 10000;
    size_t historyPageSize = 20;
    int64_t recallWindowMs = 120000;
    int64_t tombstoneTtlMs = 30LL * 24 * 3600 * 1000;
    std::map<std::string, std::string> groupDefaults;
};

struct FaultRule {
    std::string method, path, pathPrefix, userId;
    int remaining = 1;  // -1: until cleared
    Json action;
};

struct LogEntry {
    uint64_t seq = 0;
    int64_t time = 0;
    std::string method, target, authPrefix, random, contentType, contentDisposition, userId;
    bool xToken = false;
    Json body;  // a summary: body kind and field names, never values
    int status = 0;
};

class State {
  public:
    // Rebuilds everything from a seed; on failure returns a message naming the
    // field and leaves the state empty.
    [[nodiscard]] std::optional<std::string> load(const Json& seed);

    int64_t now() const;
    // Strictly increasing host time: every change and every reply takes one.
    int64_t tick();
    // Moves the host time to ms. Ticks move forward by the same amount, so a
    // stamp taken before an advance of d is at least d older afterwards even
    // when ticks had run ahead of now() (many changes within one millisecond).
    // Moving back leaves ticks alone: stamps never repeat.
    void setClock(int64_t ms);

    User* userById(const std::string& id);
    User* userByAccount(const std::string& zvid);  // case-insensitive
    User* userByPartnerName(const std::string& name);
    // The live session of a token, or nullptr (unknown, revoked or expired).
    Session* liveSession(const std::string& token);
    Session& createSession(const std::string& userId, std::optional<std::string> typedZvid);
    // The session through which the control API acts as the user.
    Session& puppetSession(const std::string& userId);
    // Ends the session and closes its push sockets with the given close code.
    void revoke(Session& s, uint16_t code, const std::string& reason);
    // Revokes every session of the user and closes their sockets.
    void revokeAll(const std::string& userId, uint16_t code, const std::string& reason);
    // Freezes or thaws an account. Freezing tells the user's sockets first
    // ("user_freeze"), then ends every session.
    void freeze(User& u, bool frozen);
    // A wrong password for the account: counts towards the slider.
    void loginFailed(User& u);
    // Revokes the token and makes a new one for the same user.
    std::string rotate(Session& s);

    // Runs `work` on the server's loop once host time reaches now() + delayMs
    // (work due at the same time runs in the order it was deferred); at once,
    // before returning, when delayMs <= 0. Work still pending when the state
    // is reloaded is dropped with the rest of it.
    void defer(int64_t delayMs, std::function<void(State&)> work);
    // Runs the work that is due now; the host time the next one is due.
    std::optional<int64_t> runDueWork();
    size_t pendingWork() const { return deferred_.size(); }

    void violation(std::string text);
    void log(LogEntry e);

    // Whether the user may put files into, or read files of, a chat room: one
    // of a one-to-one room's pair, or a current member of a live group.
    bool inRoom(const std::string& userId, const std::string& room) const;
    // The current role in a live group, "" when not a member.
    std::string groupRole(const std::string& groupId, const std::string& userId) const;

    // --- friends, blocks and groups ---
    // The live edge owner → friend, or nullptr.
    FriendEdge* friendEdge(const std::string& owner, const std::string& friendId);
    bool blocks(const std::string& owner, const std::string& target) const;
    Group* liveGroup(const std::string& groupId);
    // The user's current membership of a live group, or nullptr.
    Membership* member(const std::string& groupId, const std::string& userId);

    // --- rooms and messages ---
    // The two ids of a one-to-one room ("10000001" + "10000002", the one first
    // in text order in front), when the id has that form and both users exist.
    std::optional<std::pair<std::string, std::string>> privatePair(const std::string& room) const;
    // The send gate: the refusal word, or nullopt when the user may send.
    std::optional<std::string> sendRefusal(const std::string& userId, const std::string& room);
    // The refusal word when the user may not read the room's history.
    std::optional<std::string> readRefusal(const std::string& userId, const std::string& room);
    // Who receives the room's frames now: the pair, or the current members.
    std::vector<std::string> roomMembers(const std::string& room);
    Room* findRoom(const std::string& id);
    Message* findMessage(const std::string& room, int64_t msgId);
    // Whether the user sees the message: a group message sent while he
    // belonged, and anything after his clear marker.
    bool visible(const std::string& userId, const Room& room, const Message& m);
    // The message stored for (room, sender, uuid) earlier, if any.
    Message* sentBefore(const std::string& room, const std::string& sender,
                        const std::string& uuid);
    // Stores a message with the next id at the given time: the sender's name
    // and role, file owners, the sender's read marker. nullptr once ids would
    // leave the 31-bit range.
    Message* storeMessage(const std::string& room, const std::string& sender,
                          const std::string& msgType, const std::string& msg,
                          const std::string& uuid, const Json& atUids, int64_t time);
    // Sends the message frame (or, after a recall, the recall frame) to every
    // open socket of the room's members.
    void pushMessage(const Message& m);
    static Json messageJson(const Message& m);
    Marker marker(const std::map<UserRoom, Marker>& markers, const std::string& userId,
                  const std::string& room) const;

    Settings settings;
    // The seed's "settings" object as loaded, written back by a dump.
    Json seedSettings = Json::object();
    std::map<std::string, User> users;  // by user id
    std::map<std::string, Session> sessions;
    std::map<std::string, OneTimeValue> loginKeys, partnerTokens;
    std::map<std::string, OneTimeValue> identityTokens;  // "v_token" of a forced reset
    // Applet tokens of the partner page; `used` marks one expired by the control.
    std::map<std::string, OneTimeValue> appletTokens;
    std::map<std::string, StoredFile> files;
    std::map<std::string, VodCredential> vodCredentials;       // by access key id
    std::map<std::string, std::string> avatars;                // owner → key
    std::map<std::string, std::vector<std::string>> stickers;  // user → keys, newest last
    std::map<std::string, int64_t> stickerStamps;
    std::map<std::string, Group> groups;
    std::map<UserRoom, FriendEdge> friends;  // (owner, friend)
    std::map<UserRoom, Block> blockList;     // (owner, target)
    std::map<std::string, Room> rooms;
    std::map<UserRoom, Marker> readMarkers, clearMarkers;  // (user, room)
    std::map<std::tuple<std::string, std::string, std::string>, int64_t> sentUuids;
    int64_t nextMsgId = 1;
    std::vector<FaultRule> faults;
    std::deque<LogEntry> requests;
    std::vector<std::string> violations;
    uint64_t nextSeq = 1;
    std::map<UserRoom, Invitation> invitations;  // (inviter, invitee)
    Money money;
    Plans plans;
    int64_t nextThreadId = 1;
    std::vector<Tag> tags;  // every user's, in creation order
    int64_t nextTagId = 1;  // tag ids are "T" and this counter
    // Applications to join groups and the group notices of each user.
    GroupBook groupBook;
    // The server's push sockets; outlives every reload of the state.
    PushHub* hub = nullptr;
    // The folder a seed's file paths are read from; outlives every reload.
    std::string seedDir;

  private:
    // Empties the state but for what outlives a reload: the hub and the seed folder.
    void clearKeepingHost();
    [[nodiscard]] std::optional<std::string> loadSeed(const Json& seed);
    [[nodiscard]] std::optional<std::string> loadSessions(const Json& seed);
    [[nodiscard]] std::optional<std::string> loadContacts(const Json& seed);
    [[nodiscard]] std::optional<std::string> loadMessages(const Json& seed);
    [[nodiscard]] std::optional<std::string> loadFiles(const Json& seed);
    [[nodiscard]] std::optional<std::string> loadUserMedia(const Json& seed);
    [[nodiscard]] std::optional<std::string> loadInvitations(const Json& seed);
    // The stored file a seed field names: a path below the seed folder, read
    // and stored as a file of `type` owned by `owners`, or {"file_key": K} of
    // the seed's "files" section (as a dump writes it). nullopt with *error
    // set when the field is broken.
    std::optional<std::string> seedFile(const Json& ref, const std::string& where,
                                        const std::string& type,
                                        const std::set<std::string>& owners, std::string* error);
    // A message entry's "file" made into its body: the file stored for the
    // room and the body read from it.
    std::optional<Json> seedMessageFile(const Json& entry, const std::string& where,
                                        const std::string& room, const std::string& msgType,
                                        std::string* error);
    static int64_t realNow();
    int64_t clockOffset_ = 0;
    int64_t last_ = 0;
    std::multimap<int64_t, std::function<void(State&)>> deferred_;  // by due host time
};

}  // namespace devhost
