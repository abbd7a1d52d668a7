// Red packets and transfers: the operation envelope and the "/api/v1/transfer/"
// calls. The host is the authority on every amount: it checks the pay
// digest, the limits and the balance, and moves money only between wallets
// and the records that hold it, so the sum of both never changes.
#include "devhost/Fields.h"
#include "devhost/Money.h"
#include "devhost/Service.h"
#include "devhost/Util.h"

#include <algorithm>
#include <cstdio>
#include <regex>

namespace devhost {

namespace {
// transV2 swaps this text for the new record's id in the message body, because the sender writes
// the body before the id exists.
constexpr const char* kPlaceholder = "##RECORDID##";

double seconds(int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}

std::string nameOf(State& st, const std::string& id) {
    const User* u = st.userById(id);
    return u ? u->user_name : std::string();
}

// A `receivedMs` of 0 means not received yet and goes out as 0.0. The key spellings are part of
// the reply, so they can't be tidied here alone.
Json moneyState(int64_t amount, const MoneyRecord& r, const std::string& receiver, int state,
                int64_t receivedMs) {
    return Json{
        {"amount", Money::yuan(amount)},  {"sendMuid", r.sender},
        {"reveiveMuid", receiver},        {"state", state},
        {"sendTime", seconds(r.created)}, {"reveiveTime", receivedMs ? seconds(receivedMs) : 0.0}};
}

MoneyRecord* recordOf(Call& c) {
    auto it = c.st.money.records.find(c.param("recordId"));
    return it == c.st.money.records.end() ? nullptr : &it->second;
}

// For a group the state's read rule decides, and no refusal means the record is visible. For any
// other room the user must be one of the pair, and a room without a pair is visible to nobody.
bool canSee(State& st, const MoneyRecord& r, const std::string& user) {
    if (isGroupId(r.room)) return !st.readRefusal(user, r.room);
    auto pair = st.privatePair(r.room);
    return pair && (pair->first == user || pair->second == user);
}

// Uses up one number per call: 7 gives "R000000000007". transV2 gives the number back when its
// message can't be stored.
std::string newRecordId(Money& money) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "R%012lld", static_cast<long long>(money.nextRecord++));
    return buf;
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again and the loop ends.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The envelope: checks in order, then the debit, the record and the pushed
// chat message. A refusal changes nothing.
Reply transV2(Call& c) {
    State& st = c.st;
    Money& money = st.money;
    // The handlers here call this before they read a record or wallet, since the `expired` flag
    // decides what may still be opened.
    expireMoney(st);
    const std::string viewer = c.user->user_id;
    auto envelope = parseJsonBody(c.req.body);
    // The operation name comes from the raw body, while its arguments come from `c.params`. A body
    // that doesn't parse leaves the name empty, which matches none of the three operations below.
    const std::string op = envelope ? textField(*envelope, "p") : "";
    // `value` gives the default only when the key is missing. A "third" or "msgPush" of another
    // type comes through as it is, so both are tested before fields are read from them.
    const Json& third = c.params.value("third", Json::object());
    const Json& push = c.params.value("msgPush", Json::object());
    if (!third.is_object() || !push.is_object()) return c.refuse("badRequest");
    const bool personal = op == "/v1/transfer/sendPersonalRedEnvelope",
               group = op == "/v1/transfer/sendRedEnvelopeExternal",
               transfer = op == "/v1/transfer/sendTransfer";
    if (!personal && !group && !transfer) return c.refuse("badRequest");
    // The sender named in the body must be the signed-in user, so a call can't spend from another
    // wallet.
    if (textField(third, "muid") != viewer) return c.refuse("noPermission");

    // The digest is the md5 of the account text followed by the stored PIN hash, in that order. A
    // user with no pay entry gets the same refusal as one with a wrong PIN.
    auto cred = money.pay.find(viewer);
    const std::string digest = textField(third, "safetyPassword");
    if (cred == money.pay.end() || digest != md5hex(cred->second.account + cred->second.pinMd5))
        return c.refuse("支付密码错误");

    // The repeat test stands after the PIN check but before the amount, limits and balance. A
    // retry therefore still gets its record id when the first send used up the day's allowance or
    // emptied the wallet. Transfers skip it and store no uuid.
    const std::string room = textField(push, "chatroom"), uuid = textField(push, "uuid");
    // A repeated red packet envelope (the same uuid into the same room) is
    // the first one again: nothing moves twice.
    if (!transfer && !uuid.empty())
        for (const auto& [id, r] : money.records)
            if (r.red() && r.sender == viewer && r.room == room && r.uuid == uuid)
                return c.ok(Json{{"recordId", id}});

    auto amount = Money::parseAmount(textField(third, "amount"));
    if (!amount) return c.refuse("金额格式错误");
    // Stays 1 for transfers and one-to-one packets; only a group packet reads a share count.
    int64_t num = 1;
    MoneyRecord r;
    r.kind = transfer ? MoneyRecord::Kind::Transfer
                      : (personal ? MoneyRecord::Kind::Private : MoneyRecord::Kind::Normal);
    if (group) {
        const std::string n = textField(third, "num"), type = textField(third, "type");
        // The pattern allows 1 to 999999 without a leading zero, which also bounds the number of
        // shares allocated further down.
        auto parsed =
            std::regex_match(n, std::regex("^[1-9][0-9]{0,5}$")) ? parseId(n) : std::nullopt;
        if (!parsed || (type != "1" && type != "2")) return c.refuse("金额格式错误");
        num = *parsed;
        if (type == "2") r.kind = MoneyRecord::Kind::Lucky;
        // A lucky packet needs at least one cent for each share: 0.05 for ten people is 5 < 10 and
        // is refused.
        if (r.kind == MoneyRecord::Kind::Lucky && *amount < num) return c.refuse("金额格式错误");
    }
    // The amount of a Normal packet is per share, that of the other kinds is the whole sum. With
    // 2.00 and 5 shares, Normal debits 200 * 5 = 1000 cents and Lucky debits 200. The limits, the
    // balance and the record's total all use this figure.
    const int64_t debit = r.kind == MoneyRecord::Kind::Normal ? *amount * num : *amount;

    // The room and who may receive.
    if (group != isGroupId(room) && !transfer) return c.refuse("noPermission");
    if (auto refusal = st.sendRefusal(viewer, room)) return c.refuse(*refusal);
    std::string receiver;
    if (!isGroupId(room)) {
        // In a private room the receiver is worked out from the pair, and the body's target has to
        // agree with it.
        auto pair = st.privatePair(room);
        receiver = pair->first == viewer ? pair->second : pair->first;
        if (textField(third, "muidTarget") != receiver) return c.refuse("noPermission");
    } else if (transfer) {
        // A transfer into a group goes to one named member other than the sender. A group red
        // packet leaves `receiver` empty, since whoever opens it takes a share.
        receiver = textField(third, "muidTarget");
        if (receiver == viewer || !st.member(room, receiver)) return c.refuse("noGroupMember");
    }

    // The sender's own switch is checked in any room, the receiver's only in a private one; a
    // transfer inside a group doesn't look at the receiver's switch.
    const std::string flag = transfer ? "is_allow_transfer" : "is_allow_red";
    if (c.user->privacy.at(flag) != "1")
        return c.refuse(transfer ? "你已关闭转账功能" : "你已关闭红包功能");
    if (!isGroupId(room) && st.userById(receiver)->privacy.at(flag) != "1")
        return c.refuse(transfer ? "对方已关闭转账功能" : "对方已关闭红包功能");

    // The same codes as the `type` parameter of queryConfig. Limits and day counters are kept per
    // user and code, so transfers don't use up the red packet allowance.
    const std::string kind = transfer ? "1" : "2";
    const MoneyLimits limits = money.limitsOf(viewer, kind);
    const DayCounter today = money.todayOf(viewer, kind, c.t);
    // Landing exactly on an amount limit is allowed, while the count must still be below its
    // limit. With a day limit of 10000 cents and 8000 already sent, a debit of 2000 passes and
    // 2001 is refused.
    if (debit > limits.maxAmount) return c.refuse("超过单笔限额");
    if (today.count >= limits.dayLimitCount) return c.refuse("超过每日次数");
    if (today.sum + debit > limits.dayLimitAmount) return c.refuse("超过每日限额");
    Wallet& wallet = money.wallets[viewer];
    if (wallet.balance < debit) return c.refuse("余额不足");

    // The message body as sent, with the record id in place of the placeholder.
    std::string msg = textField(push, "msg");
    // Parsing without exceptions turns bad JSON into a value that is not an object, so it is
    // refused before anything is changed. The parsed copy only serves the checks; the message
    // keeps the text as sent.
    Json content = Json::parse(msg, nullptr, false);
    if (!content.is_object()) return c.refuse("badRequest");
    std::string msgType = transfer ? "friendTransfer" : (group ? "groupRed" : "red");
    if (transfer && textField(content, "p") == "transferPrivate") msgType = "transferPrivate";

    // The id has to be drawn before the message is stored, because the message text carries it.
    r.id = newRecordId(money);
    replaceAll(msg, kPlaceholder, r.id);
    // Storing the message is the last step that can fail, so it comes before the debit and the
    // record. On failure only the record number has to be put back.
    Message* m =
        st.storeMessage(room, viewer, msgType, msg, transfer ? "" : uuid, Json::array(), c.t);
    if (!m) {
        --money.nextRecord;
        return c.refuse("msgIdExhausted");
    }
    r.sender = viewer;
    r.room = room;
    r.receiver = receiver;
    r.total = debit;
    r.created = c.t;
    r.uuid = transfer ? "" : uuid;
    r.msgId = m->msg_id;
    // The shares have to add up to `total`, because groupState and receiveDetail take a packet as
    // empty once the taken sum reaches it. Three Normal shares of 200 make a total of 600; a
    // Private packet gets one share with the whole amount; a transfer gets none. An empty taker
    // marks a share as free.
    if (r.kind == MoneyRecord::Kind::Lucky) {
        for (int64_t s : money.luckyShares(debit, num)) r.shares.push_back(Share{s, "", 0});
    } else if (r.red()) {
        r.shares.assign(static_cast<size_t>(num), Share{*amount, "", 0});
    }
    // The money leaves the wallet here and is held by the record from the next lines on. Keep the
    // debit, the counter and the record together, with no return between them.
    wallet.balance -= debit;
    wallet.today[kind] = DayCounter{today.day, today.count + 1, today.sum + debit};
    money.records[r.id] = r;
    Reply reply = c.ok(Json{{"recordId", r.id}});
    // Pushed last, so a client that reacts to the message at once finds the record.
    st.pushMessage(*m);
    return reply;
}

// Shows the balance together with the limits and counters that transV2 tests, for one type. The
// wallet is looked up with `find`, so asking creates none and a user without one reads as 0.
Reply queryConfig(Call& c) {
    expireMoney(c.st);
    const std::string type = c.param("type");
    if (type != "1" && type != "2") return partnerRefuse("type错误");
    const std::string viewer = c.user->user_id;
    const MoneyLimits l = c.st.money.limitsOf(viewer, type);
    const DayCounter today = c.st.money.todayOf(viewer, type, c.t);
    auto w = c.st.money.wallets.find(viewer);
    const int64_t balance = w == c.st.money.wallets.end() ? 0 : w->second.balance;
    return partnerOk(Json{{"amount", Money::yuan(balance)},
                          {"maxAmount", Money::yuan(l.maxAmount)},
                          {"dayLimitCount", l.dayLimitCount},
                          {"dayLimitSendCount", today.count},
                          {"dayLimitAmount", Money::yuan(l.dayLimitAmount)},
                          {"dayLimitSendAmount", Money::yuan(today.sum)}});
}

// State 1 is waiting, 2 accepted and 3 returned, as updateTransfer sets them.
Json transferState(const MoneyRecord& r) {
    return moneyState(r.total, r, r.receiver, r.state, r.settled);
}

// A red packet's id is answered like an unknown one, and only the two parties may see a transfer.
Reply queryTransfer(Call& c) {
    expireMoney(c.st);
    MoneyRecord* r = recordOf(c);
    if (!r || r->red()) return partnerRefuse("记录不存在");
    const std::string viewer = c.user->user_id;
    if (viewer != r->sender && viewer != r->receiver) return partnerRefuse("noPermission");
    return partnerOk(transferState(*r));
}

// A one-to-one packet as its sender or receiver sees it.
Json personalState(const MoneyRecord& r, const std::string& viewer) {
    // A Private record has exactly one share, made by transV2, so `front` is valid. Callers must
    // check the kind first.
    const Share& s = r.shares.front();
    const bool taken = !s.taker.empty();
    if (viewer == r.sender) {
        // A taken packet reads 0 for the sender but 2 for the receiver. For both, 3 is expired and
        // 1 still open, and taken wins over expired.
        const int state = taken ? 0 : (r.expired ? 3 : 1);
        return moneyState(r.total, r, s.taker, state, s.time);
    }
    const int state = taken ? 2 : (r.expired ? 3 : 1);
    return moneyState(taken ? s.amount : r.total, r, s.taker, state, s.time);
}

Reply queryPersonal(Call& c) {
    expireMoney(c.st);
    MoneyRecord* r = recordOf(c);
    if (!r || r->kind != MoneyRecord::Kind::Private) return partnerRefuse("记录不存在");
    const std::string viewer = c.user->user_id;
    if (viewer != r->sender && viewer != r->receiver) return partnerRefuse("noPermission");
    return partnerOk(personalState(*r, viewer));
}

// Credits the receiver once. The order of the tests matters: the sender gets his own message, a
// stranger is refused, and only then does the share's state count.
Reply openPersonal(Call& c) {
    expireMoney(c.st);
    MoneyRecord* r = recordOf(c);
    if (!r || r->kind != MoneyRecord::Kind::Private) return partnerRefuse("记录不存在");
    const std::string viewer = c.user->user_id;
    if (viewer == r->sender) return partnerRefuse("不能领取自己的红包");
    if (viewer != r->receiver || c.param("muidTarget") != viewer)
        return partnerRefuse("noPermission");
    Share& s = r->shares.front();
    // Tested before expiry, so a receiver who opened in time still sees his amount after the
    // deadline, and a second call pays nothing.
    if (s.taker == viewer) return partnerOk(personalState(*r, viewer));  // opened before
    if (r->expired) return partnerRefuse("该红包已过期");
    // The taker's name is what stops a second credit, so it must be set in the same call that adds
    // to the wallet.
    s.taker = viewer;
    s.time = c.t;
    c.st.money.wallets[viewer].balance += s.amount;
    return partnerOk(personalState(*r, viewer));
}

// A group packet as one member sees it: 2 with his share, 3 expired, 0 none
// left, 1 still open.
Json groupState(const MoneyRecord& r, const std::string& viewer) {
    // The viewer's own share is looked up first, so someone who took one sees it even when the
    // packet has since expired or run out.
    if (const Share* own = r.shareOf(viewer))
        return moneyState(own->amount, r, viewer, 2, own->time);
    // Both sides are sums of money, not share counts: with a total of 600 and 400 taken, something
    // is left.
    const bool left = r.taken() < r.total;
    const int state = r.expired ? 3 : (left ? 1 : 0);
    return moneyState(r.total, r, "", state, 0);
}

// Only reports the state and moves nothing; taking a share is openGroup's work. One-to-one packets
// are refused here because they have their own calls.
Reply snatch(Call& c) {
    expireMoney(c.st);
    MoneyRecord* r = recordOf(c);
    if (!r || !r->red() || r->kind == MoneyRecord::Kind::Private)
        return partnerRefuse("记录不存在");
    const std::string viewer = c.user->user_id;
    if (c.param("muid") != viewer || !canSee(c.st, *r, viewer))
        return partnerRefuse("noPermission");
    return partnerOk(groupState(*r, viewer));
}

// Gives the viewer the first free share, at most one per member. Unlike snatch it asks for
// membership of the group, not just the right to read it.
Reply openGroup(Call& c) {
    expireMoney(c.st);
    MoneyRecord* r = recordOf(c);
    if (!r || !r->red() || r->kind == MoneyRecord::Kind::Private)
        return partnerRefuse("记录不存在");
    const std::string viewer = c.user->user_id;
    if (c.param("muid") != viewer || !c.st.member(r->room, viewer))
        return partnerRefuse("noPermission");
    if (r->shareOf(viewer)) return partnerOk(groupState(*r, viewer));  // opened before
    if (r->expired) return partnerRefuse("该红包已过期");
    // Shares go out in stored order, so with 120, 50 and 330 the first to open gets 120. Running
    // through the loop without a return means none was free, and nothing has changed.
    for (Share& s : r->shares) {
        if (!s.taker.empty()) continue;
        s.taker = viewer;
        s.time = c.t;
        c.st.money.wallets[viewer].balance += s.amount;
        return partnerOk(groupState(*r, viewer));
    }
    return partnerRefuse("手慢了，红包派完了");
}

// The first row of page `pageNum` (from 1) of `count` rows, or `count` when
// the page lies past the end. A page number of up to 18 digits times the
// page size would overflow a product, so the bound is checked by division.
size_t pageStart(int64_t pageNum, int64_t pageSize, size_t count) {
    // Callers make sure `pageNum` and `pageSize` are at least 1; a 0 here would wrap around or
    // divide by zero.
    const uint64_t before = static_cast<uint64_t>(pageNum - 1);
    // With 25 rows of 10 the bound is 25 / 10 + 1 = 3: page 3 has `before` 2 and starts at row 20,
    // page 4 has 3 and returns 25. The product below is thus formed only for small values.
    if (before >= count / static_cast<uint64_t>(pageSize) + 1) return count;
    return std::min(count, static_cast<size_t>(before * static_cast<uint64_t>(pageSize)));
}

Reply receiveDetail(Call& c) {
    expireMoney(c.st);
    MoneyRecord* r = recordOf(c);
    if (!r || !r->red()) return partnerRefuse("记录不存在");
    const std::string viewer = c.user->user_id;
    if (!canSee(c.st, *r, viewer)) return partnerRefuse("noPermission");
    // Missing or bad values fall back to page 1 and size 10. A size over 100 also becomes 10, not
    // 100.
    auto page = parseId(c.param("pageNum")), size = parseId(c.param("pageSize"));
    const int64_t pageNum = page && *page > 0 ? *page : 1;
    const int64_t pageSize = size && *size > 0 && *size <= 100 ? *size : 10;

    std::vector<const Share*> taken;
    for (const Share& s : r->shares)
        if (!s.taker.empty()) taken.push_back(&s);
    // The stable sort keeps shares taken in the same millisecond in stored order, so pages fit
    // together from one call to the next.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const Share* a, const Share* b) { return a->time < b->time; });
    // Nobody is luckiest until the last share of a Lucky packet is taken, since a larger one could
    // still come. The strict comparison lets the earliest taker win a tie: of 120, 330 and 330 it
    // marks the second.
    const Share* luckiest = nullptr;
    if (r->kind == MoneyRecord::Kind::Lucky && taken.size() == r->shares.size())
        for (const Share* s : taken)
            if (!luckiest || s->amount > luckiest->amount) luckiest = s;
    Json rows = Json::array();
    for (size_t i = pageStart(pageNum, pageSize, taken.size());
         i < taken.size() && rows.size() < static_cast<size_t>(pageSize); ++i) {
        const Share* s = taken[i];
        rows.push_back(Json{{"muid", s->taker},
                            {"userName", nameOf(c.st, s->taker)},
                            {"amount", Money::yuan(s->amount)},
                            {"receiveTime", seconds(s->time)},
                            {"luckiest", s == luckiest ? 1 : 0},
                            {"imageUrl", ""}});
    }
    // The viewer's own amount is shown only if he took a share and the setting asks for it;
    // otherwise this is the packet's total.
    const Share* own = r->shareOf(viewer);
    const int64_t amount =
        own && c.st.money.settings.detailAmountOwnOrTotal ? own->amount : r->total;
    const int state = r->expired ? 3 : (r->taken() < r->total ? 1 : 0);
    const int type = r->kind == MoneyRecord::Kind::Lucky ? 2 : 1;
    return partnerOk(Json{{"numTotal", r->shares.size()},
                          {"receiveNum", taken.size()},
                          {"amountTotal", Money::yuan(r->total)},
                          {"receiveAmount", Money::yuan(r->taken())},
                          {"amount", Money::yuan(amount)},
                          {"type", type},
                          {"state", state},
                          {"total", taken.size()},
                          {"rows", rows}});
}

// Settles a transfer once: the receiver either accepts it or sends it back. The sender can't call
// it off here.
Reply updateTransfer(Call& c) {
    expireMoney(c.st);
    MoneyRecord* r = recordOf(c);
    if (!r || r->red()) return partnerRefuse("记录不存在");
    const std::string viewer = c.user->user_id, status = c.param("status");
    if (viewer != r->receiver || c.param("muid") != viewer) return partnerRefuse("noPermission");
    if (status != "1" && status != "2") return partnerRefuse("badRequest");
    // Only a waiting transfer passes. This test and the state change below keep the held sum from
    // being paid out twice.
    if (r->state != 1) return partnerRefuse("该转账已处理");
    r->state = status == "1" ? 2 : 3;
    r->settled = c.t;
    // Status "1" credits the receiver and "2" gives the whole sum back to the sender, matching the
    // states 2 and 3 set above.
    c.st.money.wallets[status == "1" ? r->receiver : r->sender].balance += r->total;
    setTransferMessageState(c.st, *r);
    return partnerOk(transferState(*r));
}

// "yyyy-MM-dd" → the local day number.
std::optional<int64_t> dayNumber(const std::string& text) {
    std::smatch m;
    static const std::regex re("^([0-9]{4})-([0-9]{2})-([0-9]{2})$");
    if (!std::regex_match(text, m, re)) return std::nullopt;
    int y = std::stoi(m[1].str()), mo = std::stoi(m[2].str()), d = std::stoi(m[3].str());
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    // Days from civil (proleptic Gregorian).
    y -= mo <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day of that year, with March as month 0: 1 March gives 0 and 1 January gives (153 * 10 + 2)
    // / 5 = 306.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last constant makes 1970-01-01 day 0: era 4 and day 135080 of it give 584388 + 135080 -
    // 719468 = 0.
    return int64_t{era} * 146097 + doe - 719468;
}

// Lists the red packet shares the viewer took between two days, both included, newest first. A
// start after the end gives an empty list, not an error.
Reply receivedList(Call& c) {
    expireMoney(c.st);
    auto from = dayNumber(c.param("startTime")), to = dayNumber(c.param("endTime"));
    if (!from || !to) return partnerRefuse("日期格式错误");
    auto page = parseId(c.param("pageNum")), size = parseId(c.param("pageSize"));
    const int64_t pageNum = page && *page > 0 ? *page : 1;
    const int64_t pageSize = size && *size > 0 && *size <= 100 ? *size : 10;
    const std::string viewer = c.user->user_id;
    struct Got {
        const MoneyRecord* r;
        const Share* s;
    };
    std::vector<Got> got;
    int64_t sum = 0;
    for (const auto& [id, r] : c.st.money.records) {
        if (!r.red()) continue;
        const Share* s = r.shareOf(viewer);
        if (!s) continue;
        // The time of taking counts, not the time of sending, and `day` must number days the way
        // dayNumber does for the comparison to hold.
        const int64_t d = c.st.money.day(s->time);
        if (d < *from || d > *to) continue;
        got.push_back(Got{&r, s});
        // Summed before paging, so `totalAmount` covers the whole period and not just the rows
        // returned.
        sum += s->amount;
    }
    std::stable_sort(got.begin(), got.end(),
                     [](const Got& a, const Got& b) { return a.s->time > b.s->time; });
    Json rows = Json::array();
    for (size_t i = pageStart(pageNum, pageSize, got.size());
         i < got.size() && rows.size() < static_cast<size_t>(pageSize); ++i) {
        const Got& g = got[i];
        const std::string name = nameOf(c.st, g.r->sender);
        rows.push_back(Json{{"userId", g.r->sender},
                            {"state", 2},
                            {"amount", Money::yuan(g.s->amount)},
                            {"dispatchType", g.r->kind == MoneyRecord::Kind::Private ? 1 : 2},
                            {"receiveTime", seconds(g.s->time)},
                            {"userName", name},
                            {"vantrelNickname", name},
                            {"imageUrl", ""}});
    }
    return partnerOk(
        Json{{"totalAmount", Money::yuan(sum)}, {"total", got.size()}, {"rows", rows}});
}
}  // namespace

void addMoneyRoutes(RouteTable& routes) {
    // The one route here with an Envelope body, which transV2 needs for its nested "third" and
    // "msgPush" objects.
    routes[{"POST", "/api/platform/trans/v2"}] =
        Route{false, BodyKind::Envelope, true, true, transV2};
    // The two helpers fix how parameters arrive: from the query for GET, from a form for POST. The
    // handlers read both through `c.param`.
    auto get = [&](const char* path, Handler fn) {
        routes[{"GET", path}] = Route{false, BodyKind::Query, false, true, std::move(fn)};
    };
    auto form = [&](const char* path, Handler fn) {
        routes[{"POST", path}] = Route{false, BodyKind::Form, false, true, std::move(fn)};
    };
    get("/api/v1/transfer/queryConfigurationInformation", queryConfig);
    get("/api/v1/transfer/queryTransferCircumstance", queryTransfer);
    get("/api/v1/transfer/queryPersonaRedEnvelopeCircumstance", queryPersonal);
    get("/api/v1/transfer/queryReceiveRedEnvelope", receiveDetail);
    get("/api/v1/transfer/queryFrontReceiveRedEnvelopeByUserid", receivedList);
    form("/api/v1/transfer/openRedEnvelope", openGroup);
    form("/api/v1/transfer/openPersonaRedEnvelope", openPersonal);
    form("/api/v1/transfer/snatchRedEnvelope", snatch);
    form("/api/v1/transfer/updateTransfer", updateTransfer);
}

}  // namespace devhost
