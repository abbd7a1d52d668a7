#pragma once
// One received red packet in the received list: who sent it, when it was
// received and how much it held.
#include <string>

#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "modules/money/Model/KBMoneyRecords.h"

class KBRedRecordTableViewCell : public UITableViewCell {
    PF_CLASS(KBRedRecordTableViewCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "KBRedRecordTableViewCell";
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;
    void fillWithRModel(const KBQueryFrontReceiveRedEnvelopeByUseridRowItemModel& model);

    const Ref<UILabel>& nameLabel() const { return nameLabel_; }
    const Ref<UILabel>& timeLabel() const { return timeLabel_; }
    const Ref<UILabel>& moneyLabel() const { return moneyLabel_; }
    const Ref<UIView>& lineView() const { return lineView_; }

  private:
    void cofigUI();
    Ref<UILabel> nameLabel_, timeLabel_, moneyLabel_;
    Ref<UIView> lineView_;
};
