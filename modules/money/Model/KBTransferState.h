#pragma once
// How the transfer state screen presents one transfer to the viewer: its
// type (1 to 6), the title, the rule line and the time word. Only the
// transfer's own receiver, while it waits, is offered "确认收款" and
// "立即退还"; a third member of a group sees it waiting without either.
#include <cstdint>
#include <optional>
#include <string>

struct KBTransferPresentation {
    int64_t type = 4;
    std::string title;     // the partner's name already filled in
    std::string rule;      // empty when there is no rule line
    std::string timeWord;  // "收钱时间" / "退还时间", empty while waiting
    bool actions = false;  // "确认收款" and "立即退还"
    std::string icon;
};

KBTransferPresentation kb_transferPresentation(std::optional<int64_t> state, bool sentByMe,
                                               bool receiverIsMe, const std::string& partner);
