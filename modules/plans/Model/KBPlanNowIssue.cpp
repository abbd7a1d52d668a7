/*
 * Reads one page of forecast rows out of a reply's "data" value and gives the display word for a
 * row's result code. A value of an unexpected shape yields an empty page, not an error. An entry
 * that is not an object is skipped, so rows can end up shorter than received.
 */
#include "modules/plans/Model/KBPlanNowIssue.h"

#include "modules/plans/Model/KBPlanNumbers.h"

KBPlanNowIssueListMode KBPlanNowIssueListMode::from(const JsonValue& data) {
    KBPlanNowIssueListMode page;
    if (!data.is_object()) return page;
    auto rows = data.find("rows");
    if (rows == data.end() || !rows->is_array()) return page;
    page.received = rows->size();
    for (const JsonValue& r : *rows) {
        if (!r.is_object()) continue;
        KBPlanNowIssueItemMode item;
        // A field of the wrong kind reads as missing; the row still counts.
        kb_readText(r, "isPrize", item.isPrize);
        kb_readText(r, "predictionResult", item.predictionResult);
        kb_readText(r, "lotteryCode", item.lotteryCode);
        kb_readText(r, "issue", item.issue);
        kb_readText(r, "gameName", item.gameName);
        kb_readText(r, "openNumber", item.openNumber);
        page.rows.push_back(std::move(item));
    }
    return page;
}

std::string kb_prizeWord(const std::optional<std::string>& isPrize) {
    // The text is read as a number first, so "2.0" selects "等待" just as "2" does, and a missing
    // value reads 0.
    switch (kb_integerValue(isPrize)) {
        case 0:
            return "不中";
        case 1:
            return "中";
        case 2:
            return "等待";
        default:
            return "";
    }
}
