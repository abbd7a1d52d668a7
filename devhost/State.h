// The host's in-memory model: users, sessions, one-time values, files, the
// request log, fault rules and the host clock. Owned by the server's one I/O
// thread, so it needs no lock.
#pragma once

#include "devhost/Bodies.h"
#include "devhost/PushHub.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devhost {

struct User {
    std::string user_id, zv_id, user_name, user_sex, user_area, note, user_image;
    std::optional<std::string> digest;  // md5hex(UPPER(zv_id) + password)
    std::string partnerName;            // empty when the user has no partner account
    std::string partnerDigest;          // md5hex(lower(name) + md5hex(password))
    bool frozen = false;
};

struct Session {
    std::string token, user_id;
    std::optional<std::string> typedZvid;  // the account text of an own-account login
    int64_t created = 0;
    bool revoked = false;
    bool rotateArmed = false;  // the next envelope reply becomes a "-3"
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
};

struct Group {
    std::string group_id;
    std::map<std::string, std::string> roles;  // user id → "1" owner, "2" admin, "3" member
};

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
    std::string vodBucket = "devhost-vod";
    int64_t vodTtlMs = 900000;
    // A push socket that receives nothing (no ping) for this long is closed
    // with 1001 "idle": a little over three of the client's 30 s heartbeats.
    int64_t wsIdleTimeoutMs = 95000;
    int64_t wsHandshakeTimeoutMs = 10000;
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
    std::optional<std::string> load(const Json& seed);

    int64_t now() const;
    // Strictly increasing host time: every change and every reply takes one.
    int64_t tick();
    void setClock(int64_t ms) { clockOffset_ = ms - realNow(); }

    User* userById(const std::string& id);
    User* userByAccount(const std::string& zvid);  // case-insensitive
    User* userByPartnerName(const std::string& name);
    // The live session of a token, or nullptr (unknown, revoked or expired).
    Session* liveSession(const std::string& token);
    Session& createSession(const std::string& userId, std::optional<std::string> typedZvid);
    // Ends the session and closes its push sockets with the given close code.
    void revoke(Session& s, uint16_t code, const std::string& reason);
    // Revokes the token and makes a new one for the same user.
    std::string rotate(Session& s);

    void violation(std::string text);
    void log(LogEntry e);

    // Whether the user may put files into, or read files of, a chat room.
    bool inRoom(const std::string& userId, const std::string& room) const;
    std::string groupRole(const std::string& groupId, const std::string& userId) const;

    Settings settings;
    std::map<std::string, User> users;  // by user id
    std::map<std::string, Session> sessions;
    std::map<std::string, OneTimeValue> loginKeys, partnerTokens, vodTickets;
    std::map<std::string, StoredFile> files;
    std::map<std::string, std::string> avatars;                // owner → key
    std::map<std::string, std::vector<std::string>> stickers;  // user → keys, newest last
    std::map<std::string, int64_t> stickerStamps;
    std::map<std::string, Group> groups;
    std::vector<FaultRule> faults;
    std::deque<LogEntry> requests;
    std::vector<std::string> violations;
    uint64_t nextSeq = 1;
    // The server's push sockets; outlives every reload of the state.
    PushHub* hub = nullptr;

  private:
    static int64_t realNow();
    int64_t clockOffset_ = 0;
    int64_t last_ = 0;
};

}  // namespace devhost
