/*
 * Declares a table row that keeps the same labels for its whole life and only swaps their text,
 * with the result word taken from kb_prizeWord.
 */
#pragma once
// One row of "中奖记录": the game and issue, the drawn numbers, the
// prediction and the result word.
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "modules/plans/Model/KBPlanNowIssue.h"

class KBPlanTableViewCell : public UITableViewCell {
    PF_CLASS(KBPlanTableViewCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "KBPlanTableViewCell";

    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;
    void fillModel(const KBPlanNowIssueItemMode& item);
    // Static, so the word can be had without a cell.
    static std::string isPrizeStr(const std::optional<std::string>& isPrize) {
        return kb_prizeWord(isPrize);
    }

    const Ref<UILabel>& titleLabel() const { return title_; }
    const Ref<UILabel>& openLabel() const { return open_; }
    const Ref<UILabel>& predictionLabel() const { return prediction_; }
    const Ref<UILabel>& prizeLabel() const { return prize_; }

  private:
    // Null until initWithStyle has run; layoutSubviews and fillModel use them unchecked.
    Ref<UILabel> title_, open_, prediction_, prize_;
};
