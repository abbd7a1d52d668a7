#pragma once
// One page of a plan's past forecasts with their results.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Vessa/Networking/External/ExternSiteResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

struct KBPlanNowIssueItemMode {
    std::optional<std::string> isPrize;  // "0" not won, "1" won, "2" waiting
    std::optional<std::string> predictionResult, lotteryCode, issue, gameName, openNumber;
};

struct KBPlanNowIssueListMode {
    std::vector<KBPlanNowIssueItemMode> rows;  // empty unless "rows" is a list
    // How many entries the page had, unreadable ones included: a full page
    // means there may be more.
    size_t received = 0;
    static KBPlanNowIssueListMode from(const JsonValue& data);
};

// The reply {"code", "msg", "data": {"rows": […]}}; "code" "1" is success.
class KBPlanNowIssueMode : public VSAExternSiteResponse {
    PF_CLASS(KBPlanNowIssueMode, VSAExternSiteResponse)
  public:
    KBPlanNowIssueListMode dataModel() const { return KBPlanNowIssueListMode::from(data); }
};

class KBPlanNowIssue : public RXJSONRequest {
    RX_REQUEST(KBPlanNowIssue, RXJSONRequest, "/api/v1/chat/getPushPlayListFront",
               KBPlanNowIssueMode)
  public:
    static constexpr int64_t kPageSize = 10;
    RXText playId;
    std::optional<int64_t> pageNum;  // from 1
    std::optional<int64_t> pageSize;
    PF_FIELDS(KBPlanNowIssue, (playId)(pageNum)(pageSize))
};

// The result word of a row: 0 "不中", 1 "中", 2 "等待", anything else nothing.
std::string kb_prizeWord(const std::optional<std::string>& isPrize);
