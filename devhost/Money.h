// Wallets, pay credentials, red packets and transfers. Every amount is held
// in integer cents; replies turn cents into yuan only at the edge.
#pragma once

#include "devhost/Bodies.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace devhost {

class State;

// A send kind's limits, in cents and counts.
struct MoneyLimits {
    int64_t maxAmount = 0, dayLimitCount = 0, dayLimitAmount = 0;
};

// What a user sent today of one kind; `day` is the local day number the
// counters belong to, so they read as zero on any other day.
struct DayCounter {
    int64_t day = 0, count = 0, sum = 0;
};

struct Wallet {
    int64_t balance = 0;
    // Per-user limits replacing the settings' ones, by kind "1" / "2".
    std::map<std::string, MoneyLimits> limits;
    std::map<std::string, DayCounter> today;  // by kind
};

struct PayCredential {
    std::string account;  // compared case-sensitively
    std::string pinMd5;   // md5hex of the PIN; the PIN itself is never kept
};

struct Share {
    int64_t amount = 0;
    std::string taker;  // empty while untaken
    int64_t time = 0;   // host ms of the taking
};

struct MoneyRecord {
    enum class Kind { Private, Normal, Lucky, Transfer };
    std::string id;
    Kind kind = Kind::Private;
    std::string sender, room, receiver;  // receiver: private packets and transfers
    int64_t total = 0;                   // cents: the whole debit
    std::vector<Share> shares;           // red packets
    int state = 1;                       // transfers: 1 waiting, 2 received, 3 returned
    int64_t created = 0, settled = 0;    // host ms; settled: a transfer's receipt or return
    bool expired = false;                // a red packet whose untaken shares went back
    std::string uuid;                    // a red packet's msgPush uuid
    int64_t msgId = 0;                   // the chat message announcing it, 0 when unknown

    bool red() const { return kind != Kind::Transfer; }
    const Share* shareOf(const std::string& user) const {
        for (const Share& s : shares)
            if (s.taker == user) return &s;
        return nullptr;
    }
    int64_t taken() const {
        int64_t sum = 0;
        for (const Share& s : shares)
            if (!s.taker.empty()) sum += s.amount;
        return sum;
    }
    // What the record still holds of the sender's money.
    int64_t held() const {
        if (kind == Kind::Transfer) return state == 1 ? total : 0;
        return expired ? 0 : total - taken();
    }
};

struct MoneySettings {
    MoneyLimits red{20000, 50, 500000}, transfer{5000000, 50, 10000000};
    int64_t redTtlMs = 12LL * 3600 * 1000, transferTtlMs = 24LL * 3600 * 1000;
    bool detailAmountOwnOrTotal = true;  // "own_or_total", else "total"
    int64_t utcOffsetMs = 0;             // of settings.timezone
    uint64_t randomSeed = 42;
};

struct Money {
    MoneySettings settings;
    std::map<std::string, Wallet> wallets;       // by user id; users without one hold nothing
    std::map<std::string, PayCredential> pay;    // by user id
    std::map<std::string, MoneyRecord> records;  // by record id
    int64_t nextRecord = 1;
    std::mt19937_64 rng{42};

    // Cents of a decimal text: digits, optionally "." and at most two more
    // digits, above zero, at most 10^13 yuan. nullopt otherwise.
    static std::optional<int64_t> parseAmount(const std::string& text);
    // Yuan as a JSON number (12.5 for 1250 cents).
    static Json yuan(int64_t cents);
    // "12.50".
    static std::string yuanText(int64_t cents);
    // The local day number (days since 1970 in settings.timezone) of host ms.
    int64_t day(int64_t ms) const;
    MoneyLimits limitsOf(const std::string& user, const std::string& kind) const;
    DayCounter todayOf(const std::string& user, const std::string& kind, int64_t now) const;
    // Splits total cents into n shares of at least one cent at random.
    std::vector<int64_t> luckyShares(int64_t total, int64_t n);
    // The sum of every balance and of what open records hold.
    int64_t totalMoney() const;
};

// Returns untaken shares of red packets past their time and waiting
// transfers past theirs to the sender. Runs before every money call.
void expireMoney(State& st);
// Writes a transfer's state into the "state" of its chat message's body.
void setTransferMessageState(State& st, const MoneyRecord& r);
// The seed's money: settings.money, users[].wallet/pay, the "money" list.
[[nodiscard]] std::optional<std::string> loadMoney(State& st, const Json& seed);
// Writes the money back into a dump's seed (users' wallets and pay, the
// "money" list, settings as loaded).
void dumpMoney(const State& st, Json& seed);
// The "/__dev/dump" section for tests: wallets, records, shares, counters.
Json moneyReport(const State& st);

}  // namespace devhost
