// The plan history pages and the betting call, both in the partner's reply
// shape {"code", "msg", "data"}.
#include "devhost/Fields.h"
#include "devhost/Money.h"
#include "devhost/Plans.h"
#include "devhost/Service.h"

#include <cstdio>

namespace devhost {

namespace {
// A larger page size is cut to this, not refused.
constexpr int64_t kMaxPageSize = 100;
constexpr size_t kMaxBetLines = 200;
constexpr int64_t kMaxWhole = 1'000'000'000;

// A page number or size: digits only, nullopt otherwise.
std::optional<int64_t> pageValue(const std::string& text) {
    // Nine digits at most keep the row offset in historyPage, page times size, far from overflow.
    if (text.empty() || text.size() > 9) return std::nullopt;
    return parseId(text);
}

Reply historyPage(Call& c) {
    const std::string num = c.param("pageNum"), size = c.param("pageSize");
    // A missing value gets its default, but one that is present and malformed is refused.
    auto pageNum = num.empty() ? std::optional<int64_t>(1) : pageValue(num);
    auto pageSize = size.empty() ? std::optional<int64_t>(10) : pageValue(size);
    if (!pageNum || *pageNum < 1 || !pageSize || *pageSize < 1) return partnerRefuse("参数错误");
    const int64_t per = std::min(*pageSize, kMaxPageSize);
    Json rows = Json::array();
    const std::string playId = c.param("playId");
    // A missing or unknown id gives an empty page, not an error.
    const Plan* plan = playId.empty() ? nullptr : c.st.plans.find(playId);
    if (plan) {
        // Page 3 of 10 covers rows 20 to 29 of the history, in stored order; a page past the end
        // has no rows.
        const int64_t from = (*pageNum - 1) * per;
        const int64_t total = static_cast<int64_t>(plan->history.size());
        for (int64_t i = from; i < total && i < from + per; ++i) rows.push_back(plan->history[i]);
    }
    return partnerOk(Json{{"rows", rows}});
}

bool wholeAtLeastOne(const Json& v) {
    if (!v.is_string()) return false;
    auto n = parseId(v.get<std::string>());
    return n && *n >= 1 && *n <= kMaxWhole;
}

// The lines of a bet and what they cost in cents, or nullopt when any line
// breaks the rules: texts only, a positive amount of at most two decimals,
// whole counts and multiples, a known unit, the point "-1".
std::optional<int64_t> betCost(const Json& lines) {
    // An empty list is refused, so an accepted bet has at least one line.
    if (!lines.is_array() || lines.empty() || lines.size() > kMaxBetLines) return std::nullopt;
    int64_t sum = 0;
    for (const Json& line : lines) {
        if (!line.is_object()) return std::nullopt;
        for (const auto& [k, v] : line.items())
            if (!v.is_string()) return std::nullopt;
        auto amount = Money::parseAmount(textField(line, "bettingAmount"));
        if (!amount) return std::nullopt;
        // Both keys may be absent but must be valid when present. They don't multiply the price:
        // lines of 2.00 and 3.50 cost 550 cents whatever their counts.
        for (const char* key : {"bettingCount", "graduationCount"})
            if (line.contains(key) && !wholeAtLeastOne(line.at(key))) return std::nullopt;
        if (line.contains("bettingUnit")) {
            const std::string unit = line.at("bettingUnit");
            if (unit != "1" && unit != "0.1" && unit != "0.01") return std::nullopt;
        }
        if (textField(line, "bettingPoint") != "-1") return std::nullopt;
        sum += *amount;
    }
    return sum;
}

// Prices the whole bet before touching anything, so one bad line refuses it with no money moved.
Reply addBetting(Call& c) {
    auto lines = parseJsonBody(c.param("bettingData"));
    auto cost = lines ? betCost(*lines) : std::nullopt;
    if (!cost) return partnerRefuse("投注数据错误");
    Plans& plans = c.st.plans;
    const std::string user = c.user->user_id;
    // With debiting off, the bet is recorded without looking at the wallet. With it on, a user
    // without a wallet is treated like one with too little money.
    if (plans.betsDebit) {
        auto w = c.st.money.wallets.find(user);
        if (w == c.st.money.wallets.end() || w->second.balance < *cost)
            return partnerRefuse("余额不足");
        w->second.balance -= *cost;
    }
    char id[24];
    // The order number is drawn after the last refusal, so a refused bet uses none up.
    std::snprintf(id, sizeof id, "B%012lld", static_cast<long long>(plans.nextOrder++));
    plans.bets.push_back(Bet{id, user, c.t, *cost, *lines});
    return jsonReply(200, Json{{"code", "1"}, {"msg", "跟投成功"}, {"data", {{"orderId", id}}}});
}
}  // namespace

// The handlers read their input through `c.param`, so the body kind must fit the method: query for
// the GET, form for the POST.
void addPlanRoutes(RouteTable& routes) {
    routes[{"GET", "/api/v1/chat/getPushPlayListFront"}] =
        Route{false, BodyKind::Query, false, true, historyPage};
    routes[{"POST", "/api/v1/betting/addBetting"}] =
        Route{false, BodyKind::Form, false, true, addBetting};
}

}  // namespace devhost
