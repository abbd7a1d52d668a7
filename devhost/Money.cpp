/*
 * Keeps a development host's money in integer cents: user balances, red packets split into shares,
 * and transfers waiting to be received. loadMoney rebuilds it from a JSON seed and checks each
 * record against users, rooms and messages that must already be in State. expireMoney then moves
 * what overdue records still hold back to their senders, so the sum totalMoney computes stays the
 * same. dumpMoney writes a form that loadMoney can read again, while moneyReport gives raw cents
 * and derived figures. Loaders return nullopt on success and an error text naming the seed path
 * otherwise.
 */
#include "devhost/Money.h"

#include "devhost/Fields.h"
#include "devhost/State.h"
#include "devhost/Util.h"

#include <cmath>
#include <cstdio>
#include <regex>

namespace devhost {

namespace {
constexpr int64_t kMaxCents = 1000000000000000LL;  // 10^13 yuan
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Division that rounds toward minus infinity, where C++ rounds toward zero. With b = 86400000, a =
// -1 gives -1 here instead of 0, so the last millisecond before the epoch falls in day -1 and not
// in day 0.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Cents of a seed amount: decimal text, or a number of yuan.
std::optional<int64_t> seedCents(const Json& v, bool allowZero) {
    // Stays empty for any JSON type other than string or number, so null, booleans and objects are
    // refused along with malformed text.
    std::optional<int64_t> cents;
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // parseAmount refuses zero, so zero texts such as "0", "0." and "0.00" are accepted here
        // first, when the caller allows them.
        if (allowZero && std::regex_match(s, std::regex("^0+(\\.0{0,2})?$"))) return 0;
        cents = Money::parseAmount(s);
    } else if (v.is_number()) {
        double d = v.get<double>();
        // The range check comes before llround because NaN, infinity or a huge double has no valid
        // integer result. The upper bound of 1e13 yuan equals kMaxCents once multiplied by 100.
        if (!std::isfinite(d) || d < 0 || d > 1e13) return std::nullopt;
        // Rounding, not truncation, is needed: 0.29 * 100 is slightly below 29 in binary floating
        // point and would otherwise lose a cent.
        cents = std::llround(d * 100);
        // A positive number can still round to nothing, as 0.004 does, so zero is tested after the
        // conversion.
        if (*cents == 0 && !allowZero) return std::nullopt;
    }
    return cents;
}

// These words are the ones loadMoney accepts for "kind", so a dumped record loads again; change
// both together.
const char* kindName(MoneyRecord::Kind k) {
    switch (k) {
        case MoneyRecord::Kind::Private:
            return "private";
        case MoneyRecord::Kind::Normal:
            return "normal";
        case MoneyRecord::Kind::Lucky:
            return "lucky";
        case MoneyRecord::Kind::Transfer:
            return "transfer";
    }
    return "";
}

// Local time offset of a timezone name: "UTC", "UTC+8", "+08:00", "-05:30".
// The host keeps no zone database; fixed offsets are all its tests need.
std::optional<int64_t> zoneOffsetMs(const std::string& tz) {
    if (tz.empty() || tz == "UTC" || tz == "GMT") return 0;
    std::smatch m;
    // The sign is required, the UTC or GMT prefix and the colon are not, so "+0530" and "+5:30"
    // both give 330 minutes.
    static const std::regex re("^(?:UTC|GMT)?([+-])([0-9]{1,2})(?::?([0-9]{2}))?$");
    if (!std::regex_match(tz, m, re)) return std::nullopt;
    // Hours and minutes are summed without the sign, which is applied to the whole at the end.
    // "-05:30" becomes 330 minutes and then -19800000 ms; giving the sign to the hours alone would
    // yield -4:30.
    int64_t minutes = std::stoll(m[2].str()) * 60 + (m[3].matched ? std::stoll(m[3].str()) : 0);
    if (minutes > 14 * 60) return std::nullopt;
    return (m[1].str() == "-" ? -1 : 1) * minutes * 60 * 1000;
}

// Overwrites just the limits present in j and leaves the others as the caller set them, so out
// must hold the defaults beforehand. Returns nullopt on success. An error may come after earlier
// fields were already changed, so out should not be used then.
std::optional<std::string> readLimits(const Json& j, MoneyLimits& out, const std::string& where) {
    if (!j.is_object()) return where + ": not an object";
    for (auto [key, field] : {std::pair{"maxAmount", &out.maxAmount},
                              std::pair{"dayLimitAmount", &out.dayLimitAmount}}) {
        if (!j.contains(key)) continue;
        auto c = seedCents(j[key], true);
        if (!c) return where + "." + key + ": want an amount of yuan";
        *field = *c;
    }
    if (j.contains("dayLimitCount")) {
        // The fallback of -1 lies outside the accepted range, so a fallback result is reported as
        // an error. Zero is a legal count.
        int64_t n = intField(j, "dayLimitCount", -1);
        if (n < 0) return where + ".dayLimitCount: want a count";
        out.dayLimitCount = n;
    }
    return std::nullopt;
}

// Amounts go out as yuan numbers, which readLimits turns back into the same cents through
// seedCents.
Json limitsJson(const MoneyLimits& l) {
    return Json{{"maxAmount", Money::yuan(l.maxAmount)},
                {"dayLimitCount", l.dayLimitCount},
                {"dayLimitAmount", Money::yuan(l.dayLimitAmount)}};
}

}  // namespace

// Works on the digits as integers, so no floating point error can enter. The fourteen digits
// allowed before the point keep whole * 100 far inside int64_t; the exact ceiling is checked
// afterwards. A trailing point is accepted: "12." is 1200 cents.
std::optional<int64_t> Money::parseAmount(const std::string& text) {
    static const std::regex re("^([0-9]{1,14})(?:\\.([0-9]{0,2}))?$");
    std::smatch m;
    if (!std::regex_match(text, m, re)) return std::nullopt;
    int64_t whole = std::stoll(m[1].str());
    // The fraction is padded on the right to two digits before it is read: "12.5" gives "50" and
    // 1250 cents. Without the padding it would count as 5 cents.
    std::string frac = m[2].matched ? m[2].str() : "";
    while (frac.size() < 2) frac += '0';
    int64_t cents = whole * 100 + std::stoll(frac);
    if (cents <= 0 || cents > kMaxCents) return std::nullopt;
    return cents;
}

Json Money::yuan(int64_t cents) {
    // Whole yuan become a JSON integer, so 1200 cents print as 12 and not 12.0.
    if (cents % 100 == 0) return Json(cents / 100);
    // The nearest double of the two-decimal text prints back as that text.
    return Json(std::stod(yuanText(cents)));
}

std::string Money::yuanText(int64_t cents) {
    char buf[40];
    // The sign is printed separately because integer division drops it for amounts under one yuan:
    // -5 / 100 is 0, yet the text must be "-0.05".
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(cents) / 100),
                  static_cast<long long>(std::llabs(cents) % 100));
    return buf;
}

int64_t Money::day(int64_t ms) const {
    // The offset is added before dividing, which puts the day boundary at local midnight. At
    // UTC+8, 57600000 ms (16:00 UTC on the first day) plus 28800000 is exactly one day, so the
    // result is 1.
    return floorDiv(ms + settings.utcOffsetMs, kDayMs);
}

// A user's own entry replaces the settings' limits as a whole, with no merging here; loadMoney has
// already filled its gaps. Any kind other than "1" falls back to the red packet limits. The lookup
// uses find, so asking about a user without a wallet does not create one.
MoneyLimits Money::limitsOf(const std::string& user, const std::string& kind) const {
    if (auto w = wallets.find(user); w != wallets.end())
        if (auto l = w->second.limits.find(kind); l != w->second.limits.end()) return l->second;
    return kind == "1" ? settings.transfer : settings.red;
}

// Returns a copy. Counters from another day are answered with zeros under today's number, but the
// stored ones stay as they are, so a caller that counts a send must write the result back to the
// wallet.
DayCounter Money::todayOf(const std::string& user, const std::string& kind, int64_t now) const {
    if (auto w = wallets.find(user); w != wallets.end())
        if (auto c = w->second.today.find(kind); c != w->second.today.end())
            if (c->second.day == day(now)) return c->second;
    return DayCounter{day(now), 0, 0};
}

// Draws n - 1 shares in turn and gives the last one the remainder, so the sum is exactly total.
// The caller must ensure total >= n, or the last share can fall below one cent. Each draw advances
// rng, so results depend on the seed and on the calls made before.
std::vector<int64_t> Money::luckyShares(int64_t total, int64_t n) {
    std::vector<int64_t> out;
    int64_t left = total;
    for (int64_t k = n; k > 1; --k) {
        // At most twice the mean of what is left, and always a cent for each
        // share still to come.
        int64_t hi = std::min(left - (k - 1), std::max<int64_t>(1, 2 * left / k));
        // The distribution requires its upper bound to be no less than its lower one, hence the
        // clamp to 1.
        std::uniform_int_distribution<int64_t> pick(1, std::max<int64_t>(1, hi));
        int64_t s = pick(rng);
        out.push_back(s);
        left -= s;
    }
    out.push_back(left);
    return out;
}

// Sending, taking and returning move money between balances and held amounts, so this sum should
// not change across them; a difference shows that cents were lost or made.
int64_t Money::totalMoney() const {
    int64_t sum = 0;
    for (const auto& [id, w] : wallets) sum += w.balance;
    for (const auto& [id, r] : records) sum += r.held();
    return sum;
}

// Does nothing when the message is gone or its text is not a JSON object, so the record stays the
// authority on the state. It writes r.state as it stands, so update the record first.
void setTransferMessageState(State& st, const MoneyRecord& r) {
    Message* m = st.findMessage(r.room, r.msgId);
    if (!m) return;
    // With exceptions turned off, bad text yields a discarded value, which the is_object test then
    // rejects.
    Json body = Json::parse(m->msg, nullptr, false);
    if (!body.is_object()) return;
    // Stored as text, "3" and not 3.
    body["state"] = std::to_string(r.state);
    // The replace handler substitutes invalid UTF-8, where the default one would throw from dump.
    m->msg = body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Safe to repeat: a returned packet is marked expired and a returned transfer leaves state 1, so
// neither is paid back twice. A record lapses at the very millisecond created + TTL, for both
// kinds.
void expireMoney(State& st) {
    const int64_t now = st.now();
    Money& money = st.money;
    for (auto& [id, r] : money.records) {
        if (r.red()) {
            if (r.expired || r.created + money.settings.redTtlMs > now) continue;
            // Must be read before expired is set, since held() is 0 from then on and the sender
            // would get nothing back.
            const int64_t back = r.held();
            if (back == 0) continue;  // every share taken: nothing to return
            r.expired = true;
            money.wallets[r.sender].balance += back;
        } else if (r.state == 1 && r.created + money.settings.transferTtlMs <= now) {
            r.state = 3;
            // Uses the moment the transfer ran out, not now, so the recorded time does not depend
            // on when this function happened to run.
            r.settled = r.created + money.settings.transferTtlMs;
            // Takes total because held() already reports 0 once the state is 3.
            money.wallets[r.sender].balance += r.total;
            setTransferMessageState(st, r);
        }
    }
}

// Replaces all money in st, and an error return leaves it partly loaded. Settings come first
// because per-user limits start from them, and users' wallets come before the records. The seed
// must have "users", as at() throws without it.
std::optional<std::string> loadMoney(State& st, const Json& seed) {
    Money& money = st.money;
    money = Money();
    if (auto s = seed.find("settings"); s != seed.end() && s->is_object()) {
        if (auto tz = s->find("timezone"); tz != s->end()) {
            auto off = tz->is_string() ? zoneOffsetMs(tz->get<std::string>()) : std::nullopt;
            if (!off) return std::string("seed.settings.timezone: want \"UTC\" or an offset");
            money.settings.utcOffsetMs = *off;
        }
        money.settings.randomSeed = static_cast<uint64_t>(intField(*s, "random_seed", 42));
        if (auto m = s->find("money"); m != s->end()) {
            const std::string where = "seed.settings.money";
            if (!m->is_object()) return where + ": not an object";
            if (m->contains("red"))
                if (auto e = readLimits((*m)["red"], money.settings.red, where + ".red")) return e;
            if (m->contains("transfer"))
                if (auto e =
                        readLimits((*m)["transfer"], money.settings.transfer, where + ".transfer"))
                    return e;
            money.settings.redTtlMs = intField(*m, "red_ttl_ms", money.settings.redTtlMs);
            money.settings.transferTtlMs =
                intField(*m, "transfer_ttl_ms", money.settings.transferTtlMs);
            if (money.settings.redTtlMs <= 0 || money.settings.transferTtlMs <= 0)
                return where + ": time limits must be positive";
            const std::string detail = textField(*m, "receive_detail_amount", "own_or_total");
            if (detail != "own_or_total" && detail != "total")
                return where + ".receive_detail_amount: want \"own_or_total\" or \"total\"";
            money.settings.detailAmountOwnOrTotal = detail == "own_or_total";
        }
    }
    // The fresh Money seeded its generator with the default, so it is seeded again once the
    // settings are known.
    money.rng.seed(money.settings.randomSeed);

    const Json& users = seed.at("users");
    for (size_t i = 0; i < users.size(); ++i) {
        const Json& u = users[i];
        const std::string where = "seed.users[" + std::to_string(i) + "]";
        const std::string id = textField(u, "user_id");
        if (auto w = u.find("wallet"); w != u.end()) {
            if (!w->is_object()) return where + ".wallet: not an object";
            Wallet wallet;
            if (w->contains("balance")) {
                auto c = seedCents((*w)["balance"], true);
                if (!c) return where + ".wallet.balance: want an amount of yuan";
                wallet.balance = *c;
            }
            if (auto l = w->find("limits"); l != w->end()) {
                if (!l->is_object()) return where + ".wallet.limits: not an object";
                for (auto [name, kind] : {std::pair{"red", "2"}, std::pair{"transfer", "1"}}) {
                    if (!l->contains(name)) continue;
                    // Starts from the global limits already loaded, so a user who overrides
                    // maxAmount alone keeps the global daily limits.
                    MoneyLimits lim =
                        kind == std::string("1") ? money.settings.transfer : money.settings.red;
                    if (auto e = readLimits((*l)[name], lim, where + ".wallet.limits." + name))
                        return e;
                    wallet.limits[kind] = lim;
                }
            }
            // Unlike the balance, which is in yuan, "sum" is read as plain cents, matching what
            // dumpMoney writes.
            if (auto t = w->find("today"); t != w->end() && t->is_object())
                for (auto& [kind, c] : t->items())
                    wallet.today[kind] = DayCounter{intField(c, "day", 0), intField(c, "count", 0),
                                                    intField(c, "sum", 0)};
            money.wallets[id] = wallet;
        }
        if (auto p = u.find("pay"); p != u.end()) {
            if (!p->is_object()) return where + ".pay: not an object";
            PayCredential cred;
            cred.account = textField(*p, "account");
            if (cred.account.empty()) return where + ".pay.account: required";
            // A plain "pin" wins over "pin_md5" when both are given and is hashed at once. Dumps
            // contain the hash alone, which comes back through the other branch, lowered so that
            // its hex digits have one spelling.
            if (p->contains("pin")) {
                const std::string pin = textField(*p, "pin");
                if (!std::regex_match(pin, std::regex("^[0-9]{6}$")))
                    return where + ".pay.pin: want six digits";
                cred.pinMd5 = md5hex(pin);
            } else {
                cred.pinMd5 = asciiLower(textField(*p, "pin_md5"));
                if (!std::regex_match(cred.pinMd5, std::regex("^[0-9a-f]{32}$")))
                    return where + ".pay: want \"pin\" or \"pin_md5\"";
            }
            money.pay[id] = cred;
        }
    }

    auto list = seed.find("money");
    if (list == seed.end()) return std::nullopt;
    if (!list->is_array()) return std::string("seed.money: not an array");
    const int64_t base = st.now();
    // An absolute time wins over an age, and an age counts back from one base taken before the
    // loop, so records in a seed keep their spacing. Age 60000 gives base - 60000; a negative age
    // counts as 0, so it cannot place a record in the future.
    auto timeOf = [&](const Json& j, const char* abs, const char* age, int64_t fallback) {
        if (j.contains(abs)) return intField(j, abs, fallback);
        if (j.contains(age)) return base - std::max<int64_t>(0, intField(j, age, 0));
        return fallback;
    };
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        const std::string where = "seed.money[" + std::to_string(i) + "]";
        if (!e.is_object()) return where + ": not an object";
        MoneyRecord r;
        r.id = textField(e, "record_id");
        if (r.id.size() != 13 || r.id[0] != 'R' || !allDigitsOf(r.id.substr(1), 12))
            return where + ".record_id: want \"R\" and 12 digits";
        if (money.records.count(r.id)) return where + ".record_id: duplicate";
        const std::string kind = textField(e, "kind");
        if (kind == "private")
            r.kind = MoneyRecord::Kind::Private;
        else if (kind == "normal")
            r.kind = MoneyRecord::Kind::Normal;
        else if (kind == "lucky")
            r.kind = MoneyRecord::Kind::Lucky;
        else if (kind == "transfer")
            r.kind = MoneyRecord::Kind::Transfer;
        else
            return where + ".kind: want private, normal, lucky or transfer";
        r.sender = textField(e, "sender");
        r.receiver = textField(e, "receiver");
        if (!st.userById(r.sender)) return where + ".sender: unknown user";
        if (e.contains("chatroom")) {
            r.room = textField(e, "chatroom");
            if (!st.liveGroup(r.room)) return where + ".chatroom: unknown group";
        } else {
            // The pair is looked up by both ids joined with the smaller first, so the room is the
            // same whichever of the two sent the record.
            auto pair = st.privatePair(r.sender < r.receiver ? r.sender + r.receiver
                                                             : r.receiver + r.sender);
            if (!pair) return where + ".receiver: want the sender's peer";
            r.room = pair->first + pair->second;
        }
        // The two tests are equal in exactly the bad cases: a private packet in a group, or a
        // normal or lucky one outside. Transfers are exempt.
        if (r.red() && (r.kind == MoneyRecord::Kind::Private) == isGroupId(r.room))
            return where + ".kind: a private packet needs a one-to-one room, a group kind a group";
        r.created = timeOf(e, "time", "age_ms", base);
        auto total = e.contains("total") ? seedCents(e["total"], false) : std::nullopt;
        if (!total) return where + ".total: want an amount of yuan";
        r.total = *total;
        r.uuid = textField(e, "uuid");
        r.expired = e.value("expired", false);
        if (r.kind == MoneyRecord::Kind::Transfer) {
            if (!st.userById(r.receiver)) return where + ".receiver: unknown user";
            r.state = static_cast<int>(intField(e, "state", 1));
            if (r.state < 1 || r.state > 3) return where + ".state: want 1, 2 or 3";
            // A waiting transfer has no settling time, so any given in the seed is ignored.
            r.settled = r.state == 1 ? 0 : timeOf(e, "settled", "settled_age_ms", base);
        } else {
            auto shares = e.find("shares");
            if (shares == e.end() || !shares->is_array() || shares->empty())
                return where + ".shares: want a list";
            int64_t sum = 0;
            for (size_t k = 0; k < shares->size(); ++k) {
                const Json& s = (*shares)[k];
                const std::string at = where + ".shares[" + std::to_string(k) + "]";
                Share share;
                // A share may be a bare amount or an object with "amount"; a missing amount
                // becomes null, which seedCents refuses.
                auto c = seedCents(s.is_object() ? s.value("amount", Json()) : s, false);
                if (!c) return at + ": want an amount of at least 0.01";
                share.amount = *c;
                if (s.is_object() && s.contains("taker")) {
                    share.taker = textField(s, "taker");
                    if (!st.userById(share.taker)) return at + ".taker: unknown user";
                    // Applies to private packets alone: in a group, the sender may hold a share of
                    // his own packet.
                    if (share.taker == r.sender && r.kind == MoneyRecord::Kind::Private)
                        return at + ".taker: the sender cannot take his private packet";
                    share.time = timeOf(s, "time", "age_ms", r.created);
                }
                sum += share.amount;
                r.shares.push_back(share);
            }
            // held() computes total minus the taken shares, so it equals the untaken ones only if
            // the shares add up to the total.
            if (sum != r.total) return where + ".shares: do not add up to the total";
            if (r.kind == MoneyRecord::Kind::Private && r.shares.size() != 1)
                return where + ".shares: a private packet has one share";
            if (r.kind == MoneyRecord::Kind::Normal)
                for (const Share& s : r.shares)
                    if (s.amount != r.shares.front().amount)
                        return where + ".shares: a normal packet's shares are equal";
            if (r.kind == MoneyRecord::Kind::Private && !r.receiver.empty() &&
                !r.shares[0].taker.empty() && r.shares[0].taker != r.receiver)
                return where + ".shares: taken by someone else than the receiver";
        }
        // The chat message that announced it carries the record id.
        if (Room* room = st.findRoom(r.room))
            for (const Message& m : room->messages) {
                Json body = Json::parse(m.msg, nullptr, false);
                if (body.is_object() && textField(body, "id") == r.id) r.msgId = m.msg_id;
            }
        if (r.msgId == 0) return where + ": no message in its room carries the record id";
        // Moves the counter past the highest id loaded, in whatever order they come: after
        // "R000000000041" it is at least 42, so new records cannot reuse a loaded id.
        money.nextRecord = std::max(money.nextRecord, *parseId(r.id.substr(1)) + 1);
        money.records[r.id] = r;
    }
    return std::nullopt;
}

// Users without a wallet or credential keep what their seed entry already has. Amounts are written
// as two-decimal text, which parses back to the same cents. The message id is left out because
// loadMoney finds it again from the message body.
void dumpMoney(const State& st, Json& seed) {
    const Money& money = st.money;
    for (Json& u : seed["users"]) {
        const std::string id = textField(u, "user_id");
        if (auto w = money.wallets.find(id); w != money.wallets.end()) {
            Json wallet{{"balance", Money::yuanText(w->second.balance)}};
            if (!w->second.limits.empty()) {
                Json limits = Json::object();
                for (const auto& [kind, l] : w->second.limits)
                    limits[kind == "1" ? "transfer" : "red"] = limitsJson(l);
                wallet["limits"] = limits;
            }
            Json today = Json::object();
            for (const auto& [kind, c] : w->second.today)
                today[kind] = Json{{"day", c.day}, {"count", c.count}, {"sum", c.sum}};
            wallet["today"] = today;
            u["wallet"] = wallet;
        }
        if (auto p = money.pay.find(id); p != money.pay.end())
            u["pay"] = Json{{"account", p->second.account}, {"pin_md5", p->second.pinMd5}};
    }
    Json list = Json::array();
    for (const auto& [id, r] : money.records) {
        Json j{{"record_id", id},
               {"kind", kindName(r.kind)},
               {"sender", r.sender},
               {"time", r.created},
               {"total", Money::yuanText(r.total)}};
        // A one-to-one room is not written; loadMoney derives it from sender and receiver, and a
        // "chatroom" key would make it look for a group.
        if (isGroupId(r.room)) j["chatroom"] = r.room;
        if (!r.receiver.empty()) j["receiver"] = r.receiver;
        if (!r.uuid.empty()) j["uuid"] = r.uuid;
        if (r.red()) {
            Json shares = Json::array();
            for (const Share& s : r.shares) {
                Json sj{{"amount", Money::yuanText(s.amount)}};
                if (!s.taker.empty()) {
                    sj["taker"] = s.taker;
                    sj["time"] = s.time;
                }
                shares.push_back(sj);
            }
            j["shares"] = shares;
            if (r.expired) j["expired"] = true;
        } else {
            j["state"] = r.state;
            // Left out while waiting, when the field is 0 and means nothing.
            if (r.state != 1) j["settled"] = r.settled;
        }
        list.push_back(j);
    }
    seed["money"] = list;
}

// Amounts here are integer cents, not the yuan text of dumpMoney, so tests can compare them
// exactly. "held" and "total" are computed from the records at call time, and overdue records
// count as open until expireMoney has run.
Json moneyReport(const State& st) {
    const Money& money = st.money;
    Json wallets = Json::object();
    for (const auto& [id, w] : money.wallets) {
        Json today = Json::object();
        for (const auto& [kind, c] : w.today)
            today[kind] = Json{{"day", c.day}, {"count", c.count}, {"sum", c.sum}};
        wallets[id] = Json{{"balance", w.balance}, {"today", today}};
    }
    Json records = Json::object();
    for (const auto& [id, r] : money.records) {
        Json shares = Json::array();
        for (const Share& s : r.shares)
            shares.push_back(Json{{"amount", s.amount}, {"taker", s.taker}, {"time", s.time}});
        records[id] =
            Json{{"kind", kindName(r.kind)}, {"sender", r.sender},   {"receiver", r.receiver},
                 {"room", r.room},           {"total", r.total},     {"held", r.held()},
                 {"state", r.state},         {"expired", r.expired}, {"shares", shares},
                 {"msg_id", r.msgId}};
    }
    return Json{{"wallets", wallets}, {"records", records}, {"total", money.totalMoney()}};
}

}  // namespace devhost
