#pragma once
// Following a shared slip: the betting call with the slip's lines, and the
// text the member is told afterwards.
#include <functional>
#include <optional>
#include <string>

#include "Vessa/Result/VSAResult.h"
#include "modules/plans/Model/KBShareRecords.h"

inline constexpr const char* kKBFollowDone = "跟投成功";
inline constexpr const char* kKBFollowFailed = "跟投失败";
inline constexpr const char* kKBFollowUnknown = "未收到跟投结果";
inline constexpr const char* kKBFollowBadSlip = "数据有误~";

// What the member sees once the call has ended: the reply's "msg", else a
// text that says how it went; without a reply "未收到跟投结果" (the bet may
// have been placed), or nothing when the transport already showed its box.
std::optional<std::string> kb_followResultText(const Ref<VSAResult>& result);

// Sends the slip's lines to the betting call; `done` receives the text to
// show, on the main thread.
void kb_followSlip(const KBShareZDModel& slip,
                   std::function<void(std::optional<std::string> text)> done);
