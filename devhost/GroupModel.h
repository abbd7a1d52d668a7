// What the host keeps of groups beyond their members: applications to join
// and the group notices each user receives.
#pragma once

#include "devhost/Bodies.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devhost {

class State;

// One user's application to join a group. "state": "0" waiting, "1"
// accepted, "2" refused, "3" expired.
struct Application {
    std::string state = "0";
    std::string done_by;  // the manager who answered, "" while nobody did
    int64_t created = 0, stamp = 0;
};

// One notice as one recipient sees it. "from" and "done" are user ids ("" for
// nobody); "time" is when the event happened, "stamp" when the notice last
// changed (what incremental lists filter on).
struct GroupNoticeRec {
    std::string recipient, group_id, type, state, from, done;
    int64_t time = 0, stamp = 0;
};

// A waiting application lapses after this much host time.
inline constexpr int64_t kApplicationTtlMs = 7LL * 24 * 3600 * 1000;

struct GroupBook {
    std::map<std::pair<std::string, std::string>, Application> applications;  // (group, applicant)
    std::vector<GroupNoticeRec> notices;  // in the order they were made
    int64_t applyTtlMs = kApplicationTtlMs;
};

// The seed's "groups[].applications" and top-level "group_notices" (after
// the groups are loaded), and the same sections written back by a dump: the
// "applying" notices follow from the applications and are not written.
[[nodiscard]] std::optional<std::string> loadGroupBook(State& st, const Json& seed);
void dumpGroupBook(const State& st, Json& seed);

// Gives an "applying" notice of the application to the group's managers and
// the applicant (one each, made or refreshed).
void noticeApplication(State& st, const std::string& groupId, const std::string& applicant);
// Turns applications that waited too long into expired ones, with their notices.
void expireApplications(State& st);

}  // namespace devhost
