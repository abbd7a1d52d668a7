/*
 * Turns a transfer's state and the viewer's role into what the screen shows, without touching
 * anything else: each known state fills the presentation and returns early, so what passes both
 * checks is the returned case.
 */
#include "modules/money/Model/KBTransferState.h"

KBTransferPresentation kb_transferPresentation(std::optional<int64_t> state, bool sentByMe,
                                               bool receiverIsMe, const std::string& partner) {
    KBTransferPresentation p;
    if (state == 1) {
        p.icon = "confirmedzz";
        if (sentByMe) {
            p.type = 5;
            p.title = "待" + partner + "确认";
            p.rule = "12小时内朋友未确认，将退还给你。";
        } else {
            p.type = 6;
            p.title = "待确认";
            if (receiverIsMe) {
                p.rule = "12小时内未确认，将退还给对方。";
                p.actions = true;
            }
        }
        return p;
    }
    if (state == 2) {
        p.icon = "confirmzz";
        p.type = sentByMe ? 2 : 3;
        p.title = sentByMe ? partner + "已收钱" : "已确认";
        p.timeWord = "收钱时间";
        return p;
    }
    // Every state other than 1 and 2 ends here, an absent one included.
    p.icon = "returnzz";
    p.type = sentByMe ? 1 : 4;
    p.title = sentByMe ? partner + "已退还" : "已退还";
    p.timeWord = "退还时间";
    return p;
}
