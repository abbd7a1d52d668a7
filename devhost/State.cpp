/*
 * Keeps the host's data in memory and fills it from a JSON seed. load resets the state and reads
 * the settings, then the users, then what refers to them; a broken seed leaves an empty state and
 * a message. Afterwards the request handlers find users and sessions here, and session ends go
 * through revoke so that the push hub closes the sockets as well. Time comes from a clock that
 * tests can move: now reads it, tick turns it into strictly rising stamps, and deferred work waits
 * for it. Nothing here takes a lock, so access has to stay on one thread.
 */
#include "devhost/State.h"

#include "devhost/Fields.h"
#include "devhost/Tags.h"
#include "devhost/Util.h"

#include <chrono>
#include <regex>

namespace devhost {

namespace {
// Both logs are bounded, so a long test run cannot grow them without end; the oldest entries go
// first.
constexpr size_t kRequestLogCapacity = 10000;
constexpr size_t kViolationCapacity = 1000;

// Wants exactly n ASCII digits: with n = 4, "0012" passes while "12" and "+012" do not.
bool allDigits(const std::string& s, size_t n) {
    return s.size() == n &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes a number as its text, so a seed may write 12345678 or "12345678". An id with a leading
// zero must be a string, since JSON numbers cannot have one. Other types give the fallback without
// an error; required fields are caught later, when the empty text fails its check.
std::string text(const Json& obj, const char* key, const std::string& fallback = "") {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return fallback;
}

// The values are text like the rest of settings.limits; the seed's own limits are laid over them.
Json defaultLimits() {
    return Json{{"friend_max", "3000"},          {"tag_max", "30"},
                {"tag_member_max", "150"},       {"group_member_max", "5000"},
                {"group_admin_max", "50"},       {"msg_content_max", "2000"},
                {"friendDelByList_max", "50"},   {"msgSendByList_max", "1000"},
                {"groupMembersAdd_max", "1000"}, {"groupMembersSub_max", "1000"},
                {"groupBanListSet_max", "1000"}};
}
}  // namespace

int64_t State::realNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Real time plus an offset, so the clock keeps running after a test has moved it.
int64_t State::now() const {
    return realNow() + clockOffset_;
}

// Moving forward shifts the last tick by the same amount, which keeps its lead over the clock:
// with now at 1000 and last_ at 1500, setClock(5000) makes last_ 5500 and the next tick 5501.
// Moving back leaves last_ alone, so ticks still rise.
void State::setClock(int64_t ms) {
    const int64_t delta = ms - now();
    clockOffset_ += delta;
    if (delta > 0) last_ += delta;
}

// A delay of zero or less runs the work inside this call, before it returns. Other work is stored
// under its due time on the host clock, so moving the clock forward can make it due early.
void State::defer(int64_t delayMs, std::function<void(State&)> work) {
    if (delayMs <= 0) {
        work(*this);
        return;
    }
    deferred_.emplace(now() + delayMs, std::move(work));
}

// Returns the host time of the next piece of work, or nullopt when none is left, so the caller
// knows how long it may wait.
std::optional<int64_t> State::runDueWork() {
    // One at a time from the front: a piece of work may defer more.
    while (!deferred_.empty() && deferred_.begin()->first <= now()) {
        // Taken out and erased before it runs, because the work may change deferred_ itself and
        // the iterator could no longer be relied on.
        auto work = std::move(deferred_.begin()->second);
        deferred_.erase(deferred_.begin());
        work(*this);
    }
    if (deferred_.empty()) return std::nullopt;
    return deferred_.begin()->first;
}

// With last_ at 990 and the clock at 1000, three calls within that millisecond give 1000, 1001 and
// 1002. No two calls get the same value, and a clock set back does not make them fall.
int64_t State::tick() {
    last_ = std::max(now(), last_ + 1);
    return last_;
}

// Returns nullopt on success and otherwise a message. Loading replaces the old state even when it
// fails.
std::optional<std::string> State::load(const Json& seed) {
    try {
        return loadSeed(seed);
    } catch (const Json::exception& e) {
        // A field of the wrong JSON type: refused like any broken rule, with
        // nothing of the half-read seed left behind.
        clearKeepingHost();
        return std::string("seed: a field has the wrong JSON type: ") + e.what();
    }
}

// Hub and seed folder belong to the running host and not to the seed, so they survive the reset.
// Everything else, including the clock offset, sessions, logs and deferred work, starts afresh.
void State::clearKeepingHost() {
    PushHub* const keepHub = hub;
    std::string keepDir = std::move(seedDir);
    *this = State();
    hub = keepHub;
    seedDir = std::move(keepDir);
}

// Reads the seed in an order that later parts rely on: defaults before the settings that override
// them, the clock before anything that reads now, and users before the sessions that name them.
std::optional<std::string> State::loadSeed(const Json& seed) {
    clearKeepingHost();
    // Every refusal below goes through here, so an error does not leave a half-loaded state.
    auto fail = [this](std::string msg) {
        clearKeepingHost();
        return std::optional<std::string>(std::move(msg));
    };
    if (!seed.is_object()) return fail("seed: not a JSON object");
    // The version may be left out, but if given it must be the number 1; the text "1" is refused.
    if (auto v = seed.find("version"); v != seed.end() && *v != 1)
        return fail("seed.version: only 1 is known");

    settings.limits = defaultLimits();
    // Also serves as the list of known keys: group_defaults further down can change these values
    // but not add new ones.
    settings.groupDefaults = {{"is_allow_add", "1"},       {"is_allow_card", "1"},
                              {"is_allow_find", "1"},      {"is_allow_invited", "1"},
                              {"is_manual_validate", "0"}, {"is_allow_share", "1"},
                              {"is_ban_all", "0"}};
    if (auto c = seed.find("clock"); c != seed.end() && c->is_object()) {
        if (auto s = c->find("start_ms"); s != c->end() && s->is_number_integer())
            setClock(s->get<int64_t>());
    }
    if (auto s = seed.find("settings"); s != seed.end()) {
        if (!s->is_object()) return fail("seed.settings: not an object");
        seedSettings = *s;
        // Has the same form that the request check demands; a pinned value of another form would
        // make every client fail. Left empty, any well-formed header passes.
        settings.randomHeader = text(*s, "random_header");
        if (!settings.randomHeader.empty() &&
            !std::regex_match(settings.randomHeader, std::regex("^[a-z][0-9]{10}$")))
            return fail("seed.settings.random_header: want a lower-case letter and 10 digits");
        // value falls back only when the key is missing. A wrong type throws, and load turns that
        // into a refusal of the seed.
        settings.strict = s->value("strict", false);
        // Unlike the group defaults, limits take keys that have no default. A number is stored as
        // text, so 500 becomes "500".
        if (auto l = s->find("limits"); l != s->end() && l->is_object())
            for (auto& [k, v] : l->items())
                settings.limits[k] = v.is_string()
                                         ? v.get<std::string>()
                                         : v.dump(-1, ' ', false, Json::error_handler_t::replace);
        settings.loginKeyTtlMs = s->value("login_key_ttl_ms", settings.loginKeyTtlMs);
        settings.tokenTtlMs = s->value("token_ttl_ms", settings.tokenTtlMs);
        settings.maxUploadBytes = s->value("max_upload_bytes", settings.maxUploadBytes);
        settings.stickerMax = s->value("sticker_max", settings.stickerMax);
        settings.fileOwnerCheck = s->value("file_owner_check", settings.fileOwnerCheck);
        settings.partnerSaltWord = text(*s, "partner_salt_word");
        if (!settings.partnerSaltWord.empty() &&
            !std::regex_match(settings.partnerSaltWord, std::regex("^[a-z]{9}$")))
            return fail("seed.settings.partner_salt_word: want 9 lower-case letters");
        settings.identitySalt = text(*s, "identity_salt");
        // The pattern alone would allow any number of underscores, so they are counted separately:
        // 13 letters and one "_" in any position.
        if (!settings.identitySalt.empty() &&
            (!std::regex_match(settings.identitySalt, std::regex("^[a-z_]{14}$")) ||
             std::count(settings.identitySalt.begin(), settings.identitySalt.end(), '_') != 1))
            return fail(
                "seed.settings.identity_salt: want 14 characters, lower-case letters and one "
                "\"_\"");
        settings.sliderAfterFailures = intField(*s, "slider_after_failures", 0);
        if (settings.sliderAfterFailures < 0)
            return fail("seed.settings.slider_after_failures: want 0 (never) or more");
        if (auto t = s->find("tenant"); t != s->end() && t->is_object()) {
            settings.tenantName = text(*t, "name", settings.tenantName);
            settings.tenantLogoMobile = text(*t, "logoMobile", settings.tenantLogoMobile);
            settings.tenantLogoPc = text(*t, "logoPc", settings.tenantLogoPc);
        }
        if (auto a = s->find("applet"); a != s->end()) {
            if (!a->is_object()) return fail("seed.settings.applet: not an object");
            // The router compares this with a request path whose query has been cut off, so an
            // address with a "?" in it could not be reached.
            settings.appletPath = text(*a, "path", settings.appletPath);
            // A page address of its own, never one of the controls or the API's.
            if (settings.appletPath.rfind("/__applet/", 0) != 0 ||
                settings.appletPath.find_first_of("?#") != std::string::npos)
                return fail("seed.settings.applet.path: want a path below \"/__applet/\"");
            settings.appletTokenTtlMs = intField(*a, "token_ttl_ms", settings.appletTokenTtlMs);
            if (settings.appletTokenTtlMs <= 0)
                return fail("seed.settings.applet.token_ttl_ms: want a positive number");
        }
        if (auto v = s->find("vod"); v != s->end() && v->is_object()) {
            settings.vodBucket = text(*v, "bucket", settings.vodBucket);
            settings.vodTtlMs = v->value("ttl_ms", settings.vodTtlMs);
            settings.vodRequireSignature =
                v->value("require_signature", settings.vodRequireSignature);
            settings.vodProcessMs = intField(*v, "process_ms", settings.vodProcessMs);
            if (settings.vodProcessMs < 0)
                return fail("seed.settings.vod.process_ms: want 0 or more");
        }
        // Zero is refused too; for these time-outs it does not mean "none".
        if (auto w = s->find("ws"); w != s->end() && w->is_object()) {
            settings.wsIdleTimeoutMs = w->value("idle_timeout_ms", settings.wsIdleTimeoutMs);
            settings.wsHandshakeTimeoutMs =
                w->value("handshake_timeout_ms", settings.wsHandshakeTimeoutMs);
            if (settings.wsIdleTimeoutMs <= 0 || settings.wsHandshakeTimeoutMs <= 0)
                return fail("seed.settings.ws: time-outs must be positive");
        }
        // The range is checked while the value is still signed; cast first, -1 would become a huge
        // page size.
        const int64_t page = intField(*s, "history_page_size", 20);
        if (page <= 0 || page > 1000) return fail("seed.settings.history_page_size: want 1…1000");
        settings.historyPageSize = static_cast<size_t>(page);
        settings.recallWindowMs = intField(*s, "recall_window_ms", settings.recallWindowMs);
        settings.tombstoneTtlMs = intField(*s, "tombstone_ttl_ms", settings.tombstoneTtlMs);
        // Unknown keys are skipped without an error, and values are stored as text: 1 becomes "1".
        if (auto g = s->find("group_defaults"); g != s->end() && g->is_object())
            for (auto& [k, v] : g->items())
                if (settings.groupDefaults.count(k))
                    settings.groupDefaults[k] =
                        v.is_string() ? v.get<std::string>()
                                      : v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }

    auto us = seed.find("users");
    // The array has to be there but may be empty.
    if (us == seed.end() || !us->is_array()) return fail("seed.users: required array");
    // Hold the names seen so far in one letter case, so two spellings of one name count as
    // duplicates.
    std::set<std::string> accounts, partnerNames;
    for (size_t i = 0; i < us->size(); ++i) {
        const Json& u = (*us)[i];
        const std::string where = "seed.users[" + std::to_string(i) + "]";
        if (!u.is_object()) return fail(where + ": not an object");
        User user;
        user.user_id = text(u, "user_id");
        // Brought to upper case before the checks, so "m123456789" is accepted and clashes with
        // "M123456789". userByAccount relies on the stored form.
        user.zv_id = asciiUpper(text(u, "zv_id"));
        if (!allDigits(user.user_id, 8)) return fail(where + ".user_id: want 8 digits");
        // The length is tested first, which makes reading the first character and taking the rest
        // valid: one "M" and nine digits make ten.
        if (user.zv_id.size() != 10 || user.zv_id[0] != 'M' || !allDigits(user.zv_id.substr(1), 9))
            return fail(where + ".zv_id: want \"M\" and 9 digits");
        if (users.count(user.user_id)) return fail(where + ".user_id: duplicate");
        if (!accounts.insert(user.zv_id).second) return fail(where + ".zv_id: duplicate");
        user.user_name = text(u, "user_name");
        user.user_sex = text(u, "user_sex", "3");
        user.user_area = text(u, "user_area");
        user.note = text(u, "note");
        user.frozen = u.value("frozen", false);
        user.sliderRequired = u.value("slider_required", false);
        // Every flag starts as "1", and the filled map then tells known flags from unknown ones.
        for (const char* flag : kPrivacyFlags) user.privacy[flag] = "1";
        if (auto pv = u.find("privacy"); pv != u.end()) {
            if (!pv->is_object()) return fail(where + ".privacy: not an object");
            for (auto& [k, v] : pv->items()) {
                if (!user.privacy.count(k)) return fail(where + ".privacy." + k + ": unknown flag");
                // Only the strings pass; the number 0 or a boolean is refused.
                if (v != "0" && v != "1")
                    return fail(where + ".privacy." + k + ": want \"0\" or \"1\"");
                user.privacy[k] = v.get<std::string>();
            }
        }
        // The digest covers the upper-case zv_id followed by the password, so it needs the account
        // name settled above. A plain password wins over a ready digest. Hex text is lower-cased
        // so that it compares equal whichever case the seed used.
        if (auto pw = u.find("password"); pw != u.end() && pw->is_string())
            user.digest = md5hex(user.zv_id + pw->get<std::string>());
        else if (auto d = u.find("password_digest"); d != u.end() && d->is_string())
            user.digest = asciiLower(d->get<std::string>());
        if (auto p = u.find("partner"); p != u.end() && p->is_object()) {
            user.partnerName = text(*p, "userName");
            if (user.partnerName.empty()) return fail(where + ".partner.userName: required");
            // Compared in lower case because userByPartnerName ignores case: "Ann" and "ANN" would
            // otherwise both answer to one login.
            if (!partnerNames.insert(asciiLower(user.partnerName)).second)
                return fail(where + ".partner.userName: duplicate");
            // Two steps: the password is hashed alone, then the lower-case name and that hash
            // together. A seed without the password can give the final value as inner_digest.
            if (auto pw = p->find("password"); pw != p->end() && pw->is_string())
                user.partnerDigest =
                    md5hex(asciiLower(user.partnerName) + md5hex(pw->get<std::string>()));
            else
                user.partnerDigest = asciiLower(text(*p, "inner_digest"));
        }
        // Stored only after all checks on the entry have passed.
        users[user.user_id] = user;
    }

    // Each loader returns a message on failure, and the first one stops the load. loadSessions
    // looks up its users, so it has to come after the loop above.
    if (auto e = loadFiles(seed)) return fail(*e);
    if (auto e = loadContacts(seed)) return fail(*e);
    if (auto e = loadUserMedia(seed)) return fail(*e);
    if (auto e = loadMessages(seed)) return fail(*e);
    if (auto e = loadInvitations(seed)) return fail(*e);
    if (auto e = loadSessions(seed)) return fail(*e);
    if (auto e = loadMoney(*this, seed)) return fail(*e);
    if (auto e = loadTags(*this, seed)) return fail(*e);
    if (auto e = loadPlans(*this, seed)) return fail(*e);
    if (auto e = loadGroupBook(*this, seed)) return fail(*e);
    return std::nullopt;
}

std::optional<std::string> State::loadSessions(const Json& seed) {
    auto list = seed.find("sessions");
    if (list == seed.end()) return std::nullopt;
    if (!list->is_array()) return std::string("seed.sessions: not an array");
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        const std::string where = "seed.sessions[" + std::to_string(i) + "]";
        if (!j.is_object()) return where + ": not an object";
        Session s;
        s.token = text(j, "token");
        // The form the host hands out: a token is matched as sent, so any
        // other text could only be a mistake in the file.
        if (!std::regex_match(s.token, std::regex("^[0-9a-f]{32}$")))
            return where + ".token: want 32 lower-case hex digits";
        // Tokens are the keys of the map, so a second entry would replace the first without
        // notice.
        if (sessions.count(s.token)) return where + ".token: duplicate";
        s.user_id = text(j, "user_id");
        if (!users.count(s.user_id)) return where + ".user_id: unknown user";
        if (auto z = j.find("typed_zv_id"); z != j.end() && z->is_string())
            s.typedZvid = z->get<std::string>();
        // Without "created" the session starts at the host's current time, which already includes
        // clock.start_ms. An older value lets a seed begin with a token that is close to its end
        // or past it.
        s.created = j.value("created", now());
        sessions[s.token] = std::move(s);
    }
    return std::nullopt;
}

// Points at the stored user, so changes made through it change the state.
User* State::userById(const std::string& id) {
    auto it = users.find(id);
    return it == users.end() ? nullptr : &it->second;
}

// Ignores the case of the argument; the stored side is upper case since loading. It goes through
// the users one by one.
User* State::userByAccount(const std::string& zvid) {
    const std::string want = asciiUpper(zvid);
    for (auto& [id, u] : users)
        if (u.zv_id == want) return &u;
    return nullptr;
}

User* State::userByPartnerName(const std::string& name) {
    const std::string want = asciiLower(name);
    // Users without a partner name are skipped, or an empty name would find the first of them.
    for (auto& [id, u] : users)
        if (!u.partnerName.empty() && asciiLower(u.partnerName) == want) return &u;
    return nullptr;
}

// The one test of whether a token counts. Expired and revoked sessions stay in the map and are
// only passed over here.
Session* State::liveSession(const std::string& token) {
    if (token.empty()) return nullptr;
    auto it = sessions.find(token);
    if (it == sessions.end() || it->second.revoked) return nullptr;
    // A token_ttl_ms of 0 means no expiry. With 1000 and a session created at 5000, the token
    // still works at 6000 and is refused from 6001.
    if (settings.tokenTtlMs > 0 && now() - it->second.created > settings.tokenTtlMs) return nullptr;
    if (!users.count(it->second.user_id)) return nullptr;
    return &it->second;
}

// Adds a session and leaves the user's others alone; a caller that wants a single login has to
// revoke them itself.
Session& State::createSession(const std::string& userId, std::optional<std::string> typedZvid) {
    Session s;
    s.token = randomHex32();
    s.user_id = userId;
    s.typedZvid = std::move(typedZvid);
    s.created = now();
    // The reference is to the entry in the map, not to the local s.
    return sessions[s.token] = s;
}

// Reuses the user's puppet session while it is live, so repeated control calls do not pile up
// sessions. After a freeze or an expiry a new one is made. Sessions of real logins are not
// borrowed.
Session& State::puppetSession(const std::string& userId) {
    for (auto& [token, s] : sessions)
        if (s.puppet && s.user_id == userId && liveSession(token)) return s;
    Session& s = createSession(userId, std::nullopt);
    s.puppet = true;
    return s;
}

// Marks the session and does not erase it, so references to it stay usable. The hub may be absent,
// in which case there are no sockets to close.
void State::revoke(Session& s, uint16_t code, const std::string& reason) {
    s.revoked = true;
    if (hub) hub->closeToken(s.token, code, reason);
}

// Replaces the token but, unlike revoke, does not tell the hub to close the sockets opened with
// the old one. The new session keeps the typed account name, starts a fresh lifetime and is not
// armed for another rotation.
std::string State::rotate(Session& s) {
    s.revoked = true;
    s.rotateArmed = false;
    Session& fresh = createSession(s.user_id, s.typedZvid);
    return fresh.token;
}

void State::revokeAll(const std::string& userId, uint16_t code, const std::string& reason) {
    // Revoking only sets a flag, so the map can be walked meanwhile. Sessions revoked earlier are
    // skipped and get no second close.
    for (auto& [token, s] : sessions)
        if (s.user_id == userId && !s.revoked) revoke(s, code, reason);
}

// Unfreezing clears the flag and nothing more: sessions ended by the freeze stay revoked, and the
// user has to log in again.
void State::freeze(User& u, bool frozen) {
    u.frozen = frozen;
    if (!frozen) return;
    // The frame goes out before the sockets close, so the client learns why.
    if (hub) hub->push(u.user_id, Json{{"p", "server_noti"}, {"api", "user_freeze"}}.dump());
    revokeAll(u.user_id, 4001, "frozen");
}

// With a threshold of 3 the third failure sets the flag, and with 0 it is left to the seed.
// Nothing here clears the flag or the count.
void State::loginFailed(User& u) {
    ++u.failedLogins;
    if (settings.sliderAfterFailures > 0 && u.failedLogins >= settings.sliderAfterFailures)
        u.sliderRequired = true;
}

void State::violation(std::string text) {
    if (violations.size() >= kViolationCapacity) violations.erase(violations.begin());
    violations.push_back(std::move(text));
}

// The sequence number goes on rising when old entries drop out, so a reader can carry on from the
// last one it saw.
void State::log(LogEntry e) {
    e.seq = nextSeq++;
    if (requests.size() >= kRequestLogCapacity) requests.pop_front();
    requests.push_back(std::move(e));
}

// A room id that reads as a private pair has just those two users as members; any other id is
// looked up as a group.
bool State::inRoom(const std::string& userId, const std::string& room) const {
    if (auto pair = privatePair(room)) return pair->first == userId || pair->second == userId;
    return !groupRole(room, userId).empty();
}

// An empty result means "not a member" and covers an unknown or dismissed group, a user who was
// never in it and one who has left. Members who left keep their entry, so finding one is not
// enough.
std::string State::groupRole(const std::string& groupId, const std::string& userId) const {
    auto g = groups.find(groupId);
    if (g == groups.end() || g->second.dismissed) return {};
    auto m = g->second.members.find(userId);
    return m == g->second.members.end() || m->second.left ? std::string() : m->second.role;
}

}  // namespace devhost
