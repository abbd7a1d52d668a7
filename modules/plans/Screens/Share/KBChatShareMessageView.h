#pragma once
// The bubbles of shared slips and reports: small cards made by the nibs
// "KBChatShareMessageView" and "KBChatReuseRecordView". The slip card's
// button opens the "分享注单" popup; the report card has no action.
#include <optional>
#include <string>

#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatReuseMessageView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "modules/plans/Model/KBShareRecords.h"

class KBChatShareMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatShareMessageView, KBChatReuseMessageView)
  public:
    static constexpr CGFloat kWidth = 216, kHeight = 85;

    void awakeFromNib() override;
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;
    void fillWithBody(const std::string& body);
    void pushCast();

    Weak<UILabel> gameName, nperLabel, regularLabel, moneyLabel, lineLabel;
    Weak<UIButton> castBtn;
    std::optional<KBShareZDModel> model;
    std::string username;
};

class KBChatReuseRecordView : public KBChatReuseMessageView {
    PF_CLASS(KBChatReuseRecordView, KBChatReuseMessageView)
  public:
    static constexpr CGFloat kWidth = 216, kHeight = 107;

    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;
    void fillWithBody(const std::string& body);

    Weak<UILabel> TZMoneyLabel, ZJMoneyLabel, YKMoneyLabel;
};

namespace kb_plans {
// Registers the two nibs and the makers of the slip (108) and report (109) views.
void installShareViews();
}  // namespace kb_plans
