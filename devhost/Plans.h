// Lottery plans pushed into group chats, their history pages, and the bets
// members follow from shared slips.
#pragma once

#include "devhost/Bodies.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devhost {

class State;

// One plan: the body as an object (its "betPlay" and "playHistory" given as
// lists of objects) and the rows its history pages list, newest first.
struct Plan {
    std::string playId, group_id, sender;
    Json body = Json::object();
    Json history = Json::array();
    // Its chat message is already among the stored messages (a dump's plans):
    // loading registers the plan without storing the message again.
    bool stored = false;
};

// One followed bet: the lines exactly as the client sent them.
struct Bet {
    std::string orderId, user_id;
    int64_t time = 0;
    int64_t cents = 0;  // what it cost, the sum of the lines' amounts
    Json lines = Json::array();
};

struct Plans {
    std::vector<Plan> plans;  // in load and push order; a later plan of the same id wins
    std::vector<Bet> bets;
    int64_t nextOrder = 1;
    bool betsDebit = false;  // settings.bets_debit: a bet takes its amount from the wallet

    const Plan* find(const std::string& playId) const;
};

// The plan body as a "plan" message carries it: "betPlay" and "playHistory"
// become JSON texts of lists whose elements are the JSON texts of objects.
std::string encodePlanBody(const Json& body);
// Stores the plan's message into its group (at `time`), registers the plan
// and, when `push`, sends the frame to the members. The stored msg_id, or
// nullopt when no id is left.
std::optional<int64_t> postPlan(State& st, Plan plan, int64_t time, bool push);
// The seed's "plans" and "bets" sections and settings.bets_debit.
[[nodiscard]] std::optional<std::string> loadPlans(State& st, const Json& seed);
// Writes the plans and bets back into a dump's seed.
void dumpPlans(const State& st, Json& seed);
// "POST /__dev/plan": {"group_id", "playId"} of a known plan, or a full plan
// {"group_id", "sender"?, "body", "history"}.
Reply planControl(State& st, const Json& body);

}  // namespace devhost
