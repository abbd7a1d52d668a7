// Applications to join groups and the notices of each recipient: loading
// them from a seed, writing them back, and the lazy expiry of applications.
#include "devhost/Fields.h"
#include "devhost/State.h"

#include <set>

namespace devhost {

namespace {
// Holds each type that noticeApplication and addNotice are called on to write. A new type has to
// be added here too, or a seed that contains it is refused by loadGroupBook.
const std::set<std::string> kNoticeTypes = {"applying",        "group_disband", "upgrade_admin",
                                            "downgrade_admin", "delMember",     "memberInvited",
                                            "adminInvited"};
// For applications "0" is waiting, "1" accepted, "2" refused and "3" lapsed. Notices added outside
// the application flow carry "1".
const std::set<std::string> kNoticeStates = {"0", "1", "2", "3"};

// An empty id passes because done_by stays empty until a manager decides.
bool knownOrNobody(const State& st, const std::string& id) {
    return id.empty() || st.users.count(id) > 0;
}

// An absolute "created"/"time" (as a dump writes it), else an age before now.
int64_t seedTime(const Json& j, const char* absolute, int64_t now) {
    // The absolute field wins even when "age_ms" is given as well.
    if (j.contains(absolute)) return intField(j, absolute, now);
    // A negative age counts as 0, so an age cannot give a time after now. With now 10000, an age
    // of 3000 gives 7000 and an age of -5 gives 10000.
    return now - std::max<int64_t>(0, intField(j, "age_ms", 0));
}
}  // namespace

// Call this after each change of an application's state, since it copies the state as it stands.
// Notices already there are rewritten in place and the remaining recipients get a new one. With
// managers 1 and 2 and applicant 5, the first call appends three notices; a second call after 2
// lost the role updates those three and appends none.
void noticeApplication(State& st, const std::string& groupId, const std::string& applicant) {
    auto app = st.groupBook.applications.find({groupId, applicant});
    if (app == st.groupBook.applications.end()) return;
    const Application& a = app->second;
    // One stamp is shared by all notices of this change, and groupNotiGet picks changed notices by
    // it.
    const int64_t stamp = st.tick();
    std::set<std::string> recipients{applicant};
    if (const Group* g = st.liveGroup(groupId))
        for (const auto& [id, m] : g->members)
            if (!m.left && (m.role == "1" || m.role == "2")) recipients.insert(id);
    // Whoever was told before hears of the change too, even if no longer a manager.
    for (GroupNoticeRec& n : st.groupBook.notices) {
        if (n.group_id != groupId || n.type != "applying" || n.from != applicant) continue;
        n.state = a.state;
        n.done = a.done_by;
        // The time remains that of the application, so a decision shows up in the stamp and not
        // here.
        n.time = a.created;
        n.stamp = stamp;
        // Whoever is left in the set after this loop has no notice yet. Without this line the
        // update would also append a duplicate.
        recipients.erase(n.recipient);
    }
    for (const std::string& r : recipients)
        st.groupBook.notices.push_back(GroupNoticeRec{r, groupId, "applying", a.state, applicant,
                                                      a.done_by, a.created, stamp});
}

// Handlers call this before they read or change applications, as no timer does it here. An
// application lapses when its age reaches the limit: created at 5000 with a limit of 1000, it
// waits at 5999 and lapses at 6000.
void expireApplications(State& st) {
    const int64_t now = st.now();
    std::vector<std::pair<std::string, std::string>> lapsed;
    for (auto& [key, a] : st.groupBook.applications)
        if (a.state == "0" && now - a.created >= st.groupBook.applyTtlMs) {
            a.state = "3";
            a.stamp = st.tick();
            lapsed.push_back(key);
        }
    // noticeApplication looks the application up again by key, so the "3" must already be stored.
    for (const auto& [groupId, applicant] : lapsed) noticeApplication(st, groupId, applicant);
}

// Returns the first error as text, or nullopt on success. Users, groups and members must be loaded
// before, as ids are checked against them and managers are told from them. Entries read before an
// error stay in the book.
std::optional<std::string> loadGroupBook(State& st, const Json& seed) {
    GroupBook& book = st.groupBook;
    if (auto s = seed.find("settings"); s != seed.end() && s->is_object()) {
        book.applyTtlMs = intField(*s, "apply_ttl_ms", kApplicationTtlMs);
        // A limit of 0 would let an application lapse in the moment it is made.
        if (book.applyTtlMs <= 0)
            return std::string("seed.settings.apply_ttl_ms: want more than 0");
    }
    const int64_t now = st.now();
    if (auto gs = seed.find("groups"); gs != seed.end() && gs->is_array()) {
        for (size_t i = 0; i < gs->size(); ++i) {
            const Json& g = (*gs)[i];
            auto apps = g.find("applications");
            if (apps == g.end()) continue;
            const std::string where = "seed.groups[" + std::to_string(i) + "].applications";
            if (!apps->is_array()) return where + ": not an array";
            const std::string groupId = textField(g, "group_id");
            for (size_t j = 0; j < apps->size(); ++j) {
                const Json& a = (*apps)[j];
                const std::string at = where + "[" + std::to_string(j) + "]";
                const std::string applicant = textField(a, "user_id");
                if (!st.users.count(applicant)) return at + ".user_id: unknown user";
                // The book keeps one application per group and user, so a second entry would
                // overwrite the first.
                if (book.applications.count({groupId, applicant}))
                    return at + ".user_id: duplicate";
                Application app;
                app.state = textField(a, "state", "0");
                if (!kNoticeStates.count(app.state))
                    return at + ".state: want \"0\", \"1\", \"2\" or \"3\"";
                app.done_by = textField(a, "done_by");
                if (!knownOrNobody(st, app.done_by)) return at + ".done_by: unknown user";
                app.created = seedTime(a, "created", now);
                app.stamp = st.tick();
                book.applications[{groupId, applicant}] = app;
                // Builds the "applying" notices from the managers as loaded, which is why a dump
                // can leave them out.
                noticeApplication(st, groupId, applicant);
            }
        }
    }
    auto ns = seed.find("group_notices");
    if (ns == seed.end()) return std::nullopt;
    if (!ns->is_array()) return std::string("seed.group_notices: not an array");
    for (size_t i = 0; i < ns->size(); ++i) {
        const Json& n = (*ns)[i];
        const std::string at = "seed.group_notices[" + std::to_string(i) + "]";
        if (!n.is_object()) return at + ": not an object";
        GroupNoticeRec rec;
        rec.recipient = textField(n, "recipient");
        rec.group_id = textField(n, "group_id");
        rec.type = textField(n, "type");
        rec.state = textField(n, "state", "1");
        rec.from = textField(n, "from");
        rec.done = textField(n, "done");
        if (!st.users.count(rec.recipient)) return at + ".recipient: unknown user";
        // Looks in all groups, including dismissed ones, so that a "group_disband" notice can be
        // loaded again.
        if (!st.groups.count(rec.group_id)) return at + ".group_id: unknown group";
        if (!kNoticeTypes.count(rec.type)) return at + ".type: unknown notice type";
        if (!kNoticeStates.count(rec.state))
            return at + ".state: want \"0\", \"1\", \"2\" or \"3\"";
        if (!knownOrNobody(st, rec.from)) return at + ".from: unknown user";
        if (!knownOrNobody(st, rec.done)) return at + ".done: unknown user";
        rec.time = seedTime(n, "time", now);
        // Stamps are not part of a dump, so each notice gets a new one in the order of the array.
        rec.stamp = st.tick();
        book.notices.push_back(std::move(rec));
    }
    return std::nullopt;
}

// Adds to the entries already in seed["groups"], so the groups must have been written before. A
// group missing there loses its applications in the dump.
void dumpGroupBook(const State& st, Json& seed) {
    if (seed.contains("groups") && seed["groups"].is_array())
        for (Json& g : seed["groups"]) {
            const std::string groupId = textField(g, "group_id");
            Json apps = Json::array();
            // The keys are sorted by group, then applicant, and an empty applicant sorts before
            // the others. With keys (A,5), (A,7) and (B,1), group A starts at (A,5) and stops at
            // (B,1).
            for (auto it = st.groupBook.applications.lower_bound({groupId, ""});
                 it != st.groupBook.applications.end() && it->first.first == groupId; ++it)
                apps.push_back(Json{{"user_id", it->first.second},
                                    {"state", it->second.state},
                                    {"done_by", it->second.done_by},
                                    {"created", it->second.created}});
            // Written even when empty, so applications from an earlier seed do not survive.
            g["applications"] = std::move(apps);
        }
    Json notices = Json::array();
    for (const GroupNoticeRec& n : st.groupBook.notices) {
        if (n.type == "applying") continue;  // made again from the applications
        notices.push_back(Json{{"recipient", n.recipient},
                               {"group_id", n.group_id},
                               {"type", n.type},
                               {"state", n.state},
                               {"from", n.from},
                               {"done", n.done},
                               {"time", n.time}});
    }
    seed["group_notices"] = std::move(notices);
}

}  // namespace devhost
