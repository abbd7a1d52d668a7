/*
 * Unpacks a plan message, JSON text nested in JSON text, into records of optional strings.
 * cofigJson parses the body, reads its own fields, then passes each of the two lists through
 * nestedObjects and the resulting objects through historyFrom or betFrom. Damage is treated in two
 * ways: a list element that is no object is dropped, while a field that cannot be held as text
 * makes the whole plan unreadable.
 */
#include "modules/plans/Model/KBPlanRecords.h"

#include "Core/BoundedJson.h"
#include "Foundation/NSLog.h"
#include "modules/plans/Model/KBPlanNumbers.h"

namespace {
// Uses the member's name as the JSON key as well, so renaming a member changes what is read. It
// returns from the enclosing function, which therefore has to return an optional.
#define KB_READ(obj, rec, name) \
    if (!kb_readText(obj, #name, (rec).name)) return std::nullopt

std::optional<KBPlayHistoryModel> historyFrom(const JsonValue& j) {
    KBPlayHistoryModel h;
    KB_READ(j, h, isPrize);
    KB_READ(j, h, predictionResult);
    KB_READ(j, h, cardDisplayMode);
    KB_READ(j, h, issue);
    KB_READ(j, h, playType);
    return h;
}

std::optional<KBBetPlayModel> betFrom(const JsonValue& j) {
    KBBetPlayModel b;
    KB_READ(j, b, isPrize);
    KB_READ(j, b, cardDisplayMode);
    KB_READ(j, b, bettingUnit);
    KB_READ(j, b, bettingCount);
    KB_READ(j, b, betAmountMode);
    KB_READ(j, b, bettingAmount);
    KB_READ(j, b, playDetailCode);
    KB_READ(j, b, lotteryType);
    KB_READ(j, b, bettingNumber);
    KB_READ(j, b, lotteryCode);
    KB_READ(j, b, playType);
    KB_READ(j, b, bettingIssue);
    KB_READ(j, b, playDetails);
    KB_READ(j, b, graduationCount);
    KB_READ(j, b, bettingPoint);
    KB_READ(j, b, lotteryName);
    return b;
}

// The second and third levels: the list a nested value gives, each element
// an object (its own JSON text, or already an object). Broken elements and
// anything that is not a list are left out.
JsonValue nestedObjects(const JsonValue& value) {
    std::optional<JsonValue> list;
    if (value.is_string())
        list = KBPlanDataModel::dictionaryWithJsonString(value.get<std::string>());
    else if (value.is_array())
        list = value;
    JsonValue out = JsonValue::array();
    if (!list || !list->is_array()) return out;
    for (const JsonValue& e : *list) {
        if (e.is_object()) {
            out.push_back(e);
        } else if (e.is_string()) {
            // A string element is parsed by itself, so a failure costs only that element: a list
            // of the texts {"issue":7} and x gives one object.
            auto parsed = platform::parseJsonBounded(e.get<std::string>()).value;
            if (parsed && parsed->is_object()) out.push_back(std::move(*parsed));
        } else {
            NSLog("unsupport content %s", e.dump().substr(0, 200).c_str());
        }
    }
    return out;
}
}  // namespace

std::optional<JsonValue> KBPlanDataModel::dictionaryWithJsonString(const KBText& text) {
    if (!text) return std::nullopt;
    auto parsed = platform::parseJsonBounded(*text);
    if (!parsed.value) {
        NSLog("json解析失败：%s", parsed.tooDeep ? "nested too deep" : "not JSON");
        return std::nullopt;
    }
    return parsed.value;
}

std::optional<KBPlanDataModel> KBPlanDataModel::cofigJson(const std::string& text) {
    auto body = platform::parseJsonBounded(text).value;
    if (!body || !body->is_object()) return std::nullopt;
    // Only the presence of the keys is required. "betPlay": null passes and leaves an empty list,
    // as nestedObjects makes nothing of a value that is neither text nor a list.
    if (!body->contains("betPlay") || !body->contains("playHistory")) return std::nullopt;
    KBPlanDataModel plan;
    KB_READ(*body, plan, playId);
    KB_READ(*body, plan, displayContent);
    KB_READ(*body, plan, totalWinRate);
    KB_READ(*body, plan, describePlay);
    KB_READ(*body, plan, playName);
    KB_READ(*body, plan, nickname);
    KB_READ(*body, plan, todayWinRate);
    for (const JsonValue& e : nestedObjects(body->at("playHistory"))) {
        auto h = historyFrom(e);
        // An element such as {"issue": true} rejects the plan here, whereas {"issue": null} or {}
        // gives a record with empty fields.
        if (!h) return std::nullopt;
        plan.playHistory.push_back(std::move(*h));
    }
    for (const JsonValue& e : nestedObjects(body->at("betPlay"))) {
        auto b = betFrom(e);
        if (!b) return std::nullopt;
        plan.betPlay.push_back(std::move(*b));
    }
    return plan;
}

#undef KB_READ
