#pragma once
// The body of a "share" message: a bet slip (the lines of one order) or a
// betting report (a member's totals), as the applet page writes it.
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "modules/plans/Model/KBPlanRecords.h"

// One bet line of a slip.
struct KBShareZDItemModel {
    KBText lotteryCode, playDetailCode, bettingNumber, bettingCount, bettingAmount, bettingPoint,
        bettingUnit, bettingIssue, graduationCount, lotteryType, lotteryName;
};

// A bet slip: the header fields come from the first line.
struct KBShareZDModel {
    KBText lotteryCode, playDetailCode, bettingNumber, bettingCount, bettingAmount, bettingPoint,
        bettingUnit, bettingIssue, graduationCount, lotteryType, lotteryName;
    std::vector<std::string> betDetail;  // one display text per line
    KBText betType;                      // "1" stake mode, "2" multiple mode
    std::vector<KBShareZDItemModel> itemDatas;
    // Lines in "data" that could not be read and were left out.
    size_t droppedLines = 0;

    // The slip of a message text, or none: not JSON, no "data" list, an empty
    // one, or an unreadable first line.
    static std::optional<KBShareZDModel> cofigJson(const std::string& text);
    // Only "1" and "2" are stake types the editor knows.
    bool editable() const { return betType == "1" || betType == "2"; }
    // Whether following would bet exactly the lines the card lists: some
    // lines, none dropped, one display text for each.
    bool followable() const {
        return !itemDatas.empty() && droppedLines == 0 && betDetail.size() == itemDatas.size();
    }
};

// A betting report, from the first element of "data".
struct KBShareDataModel {
    KBText activityAmount, outAmount, betAmount, rebateAmount, inAmount, hbSendAmount, profit,
        sendAmount, hbGetAmount, returnAmount, getAmount;

    static std::optional<KBShareDataModel> cofigJson(const std::string& text);
};

// The sharer as the popup shows him: the first two and the last character
// around "***" ("AB***E"), or the name and "***" when it has fewer than three
// characters. Characters are whole code points, so an emoji is never split.
std::string kb_maskedSharer(const std::string& name);
// The issue without its first four UTF-16 units when it is longer than four.
std::string kb_trimmedIssue(const std::string& issue);
