#pragma once
// The bubble of a plan message: the plan's name on a corner band, the
// lottery as title, the hit rates, the latest forecasts, the description and
// a "我要跟投" button. Fixed sizes; it does not scale with the screen.
#include <optional>

#include "Foundation/NSAttributedString.h"
#include "Kits/RichText/RichTextLabel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatReuseMessageView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "modules/plans/Model/KBPlanRecords.h"
#include "modules/plans/Screens/Plan/KBChatContentView.h"
#include "modules/plans/Screens/Plan/KBSignTextView.h"

class KBChatPlanMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatPlanMessageView, KBChatReuseMessageView)
  public:
    static constexpr CGFloat kWidth = 250;
    static constexpr CGFloat kLineHeight = 14;
    // A hostile body cannot make the bubble taller than this many entries do.
    static constexpr size_t kMaxCountedEntries = 20;

    void initWithFrame(CGRect frame) override;
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;
    // Fills the bubble from a plan body text.
    void fillWithBody(const std::string& body);
    void layoutSubviews() override;

    static NSAttributedString cofigBlack(const std::string& text);
    static NSAttributedString cofigStr(const std::string& text);
    static NSAttributedString cofigPading();
    // The rate line of a plan ("命中率68% 今日胜率75%"); a missing rate shows "--".
    static NSAttributedString rateLine(const std::optional<KBPlanDataModel>& plan);
    // The height the entries reserve: (min(n, 20) − 1) × 56 when the last
    // entry is on two lines, × 41 otherwise; 0 without entries.
    static CGFloat entriesTerm(const std::optional<KBPlanDataModel>& plan);

    Ref<KBSignTextView> rihtTextView;
    Ref<UILabel> titleLabel;
    Ref<UILabel> desTitleLabel;
    Ref<KBChatContentView> contentView;
    Ref<RichTextLabel> textLabel;
    Ref<UIButton> planBtn;

  private:
    size_t rows_ = 0;
};
