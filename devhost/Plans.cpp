/*
 * Keeps the plans and bets of the host: loads them from a seed, writes them back, and posts plans
 * as chat messages. A plan from the seed or from planControl passes planError, then postPlan
 * stores its message and files the plan under its playId for the history pages. A seed plan marked
 * as stored skips the message. Both ways of filing drop an older plan with the same id first, so
 * an id has one entry at most.
 */
#include "devhost/Plans.h"

#include "devhost/Fields.h"
#include "devhost/State.h"

#include <climits>

namespace devhost {

namespace {
// Bytes that are not valid UTF-8 are replaced, where the default error handler would throw.
std::string compact(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A list becomes the text of a list of texts; anything else stays as it is,
// so a test can push a plan whose lists are broken on purpose.
Json encodeList(const Json& list) {
    // Elements that are texts already stay as they are and others are dumped, so a list of an
    // object and a text becomes one string holding an array of two strings.
    if (!list.is_array()) return list;
    Json texts = Json::array();
    for (const Json& e : list) texts.push_back(e.is_string() ? e : Json(compact(e)));
    return compact(texts);
}

Json controlReply(bool ok, Json extra) {
    Json body{{"ok", ok}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    return body;
}

// The checks every plan passes before it is stored; the error names `where`.
std::optional<std::string> planError(State& st, const Plan& p, const std::string& where,
                                     bool senderMustBelong) {
    // Checks run from the group to the history rows and the first failure is returned. Only seed
    // plans need a sender who belongs to the group; planControl passes false.
    if (!st.liveGroup(p.group_id)) return where + ".group_id: want a live seeded group";
    if (!st.userById(p.sender)) return where + ".sender: unknown user";
    if (senderMustBelong && !st.member(p.group_id, p.sender))
        return where + ".sender: not a member of the group";
    if (!p.body.is_object()) return where + ".body: not an object";
    if (!p.history.is_array()) return where + ".history: not an array";
    for (const Json& row : p.history)
        if (!row.is_object()) return where + ".history: want objects";
    return std::nullopt;
}

// The group's owner: who pushes a plan that names no sender.
std::string ownerOf(State& st, const std::string& groupId) {
    // Returns an empty id when the group isn't live or has no present member with role "1".
    Group* g = st.liveGroup(groupId);
    if (!g) return {};
    for (const auto& [id, m] : g->members)
        if (!m.left && m.role == "1") return id;
    return {};
}
}  // namespace

const Plan* Plans::find(const std::string& playId) const {
    for (auto it = plans.rbegin(); it != plans.rend(); ++it)
        if (it->playId == playId) return &*it;
    return nullptr;
}

// Works on a copy, so the filed plan keeps its lists as real arrays and dumpPlans can write them
// out unencoded.
std::string encodePlanBody(const Json& body) {
    if (!body.is_object()) return compact(body);
    Json out = body;
    for (const char* key : {"betPlay", "playHistory"})
        if (auto it = out.find(key); it != out.end()) *it = encodeList(*it);
    return compact(out);
}

// Stores the message first: if no id is left it returns nothing and the filed plans stay
// untouched. Otherwise it returns the message id, and pushes to clients only when asked.
std::optional<int64_t> postPlan(State& st, Plan plan, int64_t time, bool push) {
    Message* m = st.storeMessage(plan.group_id, plan.sender, "plan", encodePlanBody(plan.body), "",
                                 Json::array(), time);
    if (!m) return std::nullopt;
    plan.stored = true;
    // A plan pushed again replaces what its id pages; one without an id pages nothing.
    auto& all = st.plans.plans;
    // The erase must come before the move, because it compares with `plan.playId`.
    std::erase_if(all, [&](const Plan& p) { return p.playId == plan.playId; });
    if (!plan.playId.empty()) all.push_back(std::move(plan));
    if (push) st.pushMessage(*m);
    return m->msg_id;
}

// Returns the first error with its place in the seed and stops there; entries before it are
// already loaded.
std::optional<std::string> loadPlans(State& st, const Json& seed) {
    if (auto s = seed.find("settings"); s != seed.end() && s->is_object())
        if (auto d = s->find("bets_debit"); d != s->end()) {
            if (!d->is_boolean())
                return std::string("seed.settings.bets_debit: want true or false");
            st.plans.betsDebit = d->get<bool>();
        }
    const int64_t base = st.now();
    if (auto ps = seed.find("plans"); ps != seed.end()) {
        if (!ps->is_array()) return std::string("seed.plans: not an array");
        for (size_t i = 0; i < ps->size(); ++i) {
            const Json& j = (*ps)[i];
            const std::string where = "seed.plans[" + std::to_string(i) + "]";
            if (!j.is_object()) return where + ": not an object";
            Plan p;
            p.playId = textField(j, "playId");
            if (p.playId.empty()) return where + ".playId: required";
            p.group_id = textField(j, "group_id");
            p.sender = textField(j, "sender", ownerOf(st, p.group_id));
            p.body = j.value("body", Json::object());
            p.history = j.value("history", Json::array());
            p.stored = j.value("stored", false);
            if (auto e = planError(st, p, where, true)) return e;
            // The body names its own plan, as the pushed message must.
            if (!p.body.contains("playId")) p.body["playId"] = p.playId;
            // Its message went out earlier, so the plan is only filed. dumpPlans marks its plans
            // this way, which keeps a reload from posting them again.
            if (p.stored) {
                std::erase_if(st.plans.plans, [&](const Plan& q) { return q.playId == p.playId; });
                st.plans.plans.push_back(std::move(p));
                continue;
            }
            // An age of 60000 dates the message one minute before loading; a negative age counts
            // as 0, so none lies in the future.
            const int64_t time = base - std::max<int64_t>(0, intField(j, "age_ms", 0));
            if (!postPlan(st, std::move(p), time, false)) return where + ": no message id left";
        }
    }
    if (auto bs = seed.find("bets"); bs != seed.end()) {
        if (!bs->is_array()) return std::string("seed.bets: not an array");
        for (size_t i = 0; i < bs->size(); ++i) {
            const Json& j = (*bs)[i];
            const std::string where = "seed.bets[" + std::to_string(i) + "]";
            Bet b;
            b.orderId = textField(j, "orderId");
            b.user_id = textField(j, "user_id");
            if (b.orderId.empty() || !st.userById(b.user_id))
                return where + ": want an \"orderId\" and a known \"user_id\"";
            b.time = intField(j, "time", base);
            b.cents = intField(j, "cents", 0);
            b.lines = j.value("lines", Json::array());
            if (!b.lines.is_array()) return where + ".lines: not an array";
            st.plans.bets.push_back(std::move(b));
        }
        // Numbering goes on from the count of seeded bets: after three, the next order is number
        // 4.
        st.plans.nextOrder = static_cast<int64_t>(st.plans.bets.size()) + 1;
    }
    return std::nullopt;
}

// Writes the shape loadPlans reads, with its key names; change the two together.
void dumpPlans(const State& st, Json& seed) {
    Json plans = Json::array();
    for (const Plan& p : st.plans.plans)
        plans.push_back(Json{{"playId", p.playId},
                             {"group_id", p.group_id},
                             {"sender", p.sender},
                             {"body", p.body},
                             {"history", p.history},
                             {"stored", true}});
    seed["plans"] = plans;
    Json bets = Json::array();
    for (const Bet& b : st.plans.bets)
        bets.push_back(Json{{"orderId", b.orderId},
                            {"user_id", b.user_id},
                            {"time", b.time},
                            {"cents", b.cents},
                            {"lines", b.lines}});
    seed["bets"] = bets;
}

// Takes either a full "body" for a new plan or the playId of a filed one to push again, optionally
// to another group or from another sender.
Reply planControl(State& st, const Json& body) {
    Plan p;
    p.group_id = textField(body, "group_id");
    if (auto b = body.find("body"); b != body.end()) {
        p.body = *b;
        p.history = body.value("history", Json::array());
        p.playId = textField(p.body, "playId");
        p.sender = textField(body, "sender", ownerOf(st, p.group_id));
    } else {
        const Plan* known = st.plans.find(textField(body, "playId"));
        if (!known) return jsonReply(200, controlReply(false, Json{{"error", "unknown playId"}}));
        // This has to be a copy, as postPlan erases the filed entry with this id before adding the
        // new one. The copy also overwrites the group set above, so it is read again if given.
        p = *known;
        if (body.contains("group_id")) p.group_id = textField(body, "group_id");
        p.sender = textField(body, "sender", p.sender);
    }
    if (auto e = planError(st, p, "plan", false))
        return jsonReply(400, controlReply(false, Json{{"error", *e}}));
    // The clock is advanced only once the plan has passed its checks.
    const int64_t time = st.tick();
    auto id = postPlan(st, std::move(p), time, true);
    // Running out of ids is answered with status 200 and `ok` false, like an unknown playId; only
    // a malformed plan gets 400.
    if (!id) return jsonReply(200, controlReply(false, Json{{"error", "no message id left"}}));
    return jsonReply(200,
                     controlReply(true, Json{{"msg_id", std::to_string(*id)}, {"time", time}}));
}

}  // namespace devhost
