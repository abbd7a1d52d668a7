#pragma once
// The latest three forecasts of a plan, one row each: issue, play, result
// word and, for a two-line entry, the forecast under the play.
#include <array>
#include <string>

#include "UIKit/UILabel.h"
#include "modules/plans/Model/KBPlanRecords.h"

class KBChatContentView : public UIView {
    PF_CLASS(KBChatContentView, UIView)
  public:
    static constexpr size_t kRows = 3;

    void initWithFrame(CGRect frame) override;
    void fillModel(const std::optional<KBPlanDataModel>& plan);

    static std::string isPrizeStr(const KBText& isPrize);
    static std::string stringForModel(const KBPlayHistoryModel& entry);
    static std::string stringPlayForModel(const KBPlayHistoryModel& entry);

    // Row r's issue, play and result cells and its forecast line.
    struct Row {
        Ref<UILabel> issue, play, result, forecast;
    };
    const Row& row(size_t r) const { return rows_[r]; }

  private:
    void layoutRows();
    std::array<Row, kRows> rows_;
    std::array<bool, kRows> twoLines_{};
};
