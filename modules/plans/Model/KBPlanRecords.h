#pragma once
// The body of a "plan" message: the plan, the bets it proposes and its
// latest forecasts. "betPlay" and "playHistory" arrive as JSON texts of lists
// whose elements are again JSON texts of objects, so a body is read on three
// levels. Records are read afresh from the message text wherever needed.
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"

using KBText = std::optional<std::string>;

// One past forecast with its result.
struct KBPlayHistoryModel {
    KBText isPrize;  // 0 not hit, 1 hit, 2 pending
    KBText predictionResult;
    KBText cardDisplayMode;  // "1": two lines per entry
    KBText issue;
    KBText playType;
};

// One proposed bet; only lotteryName is shown, the rest is carried.
struct KBBetPlayModel {
    KBText isPrize, cardDisplayMode, bettingUnit, bettingCount, betAmountMode, bettingAmount,
        playDetailCode, lotteryType, bettingNumber, lotteryCode, playType, bettingIssue,
        playDetails, graduationCount, bettingPoint, lotteryName;
};

struct KBPlanDataModel {
    KBText playId;
    std::vector<KBBetPlayModel> betPlay;
    std::vector<KBPlayHistoryModel> playHistory;
    KBText displayContent, totalWinRate, describePlay, playName, nickname, todayWinRate;

    // The plan of a message text, or none: a text that is not a JSON object,
    // a body without "betPlay" or "playHistory", or a field holding an object,
    // a list or a boolean where text belongs.
    static std::optional<KBPlanDataModel> cofigJson(const std::string& text);
    // The JSON value a text holds, or none (logged when the text is not JSON).
    static std::optional<JsonValue> dictionaryWithJsonString(const KBText& text);
};
