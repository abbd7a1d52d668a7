#pragma once
// The stake editor laid over the slip popup: one row per bet, the title
// "修改分享注单金额" and a confirm line with the new total. It edits a copy of
// the slip; confirming hands the copy back and removes the editor.
#include <functional>
#include <string>

#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "modules/plans/Model/KBStakeEditing.h"

class ZVShareModifyView;

// One bet: "每注", "-", the value, "+", 元 or 倍, and in multiple mode the
// unit picker 元 / 角 / 分.
class ZVShareModifyViewCell : public UITableViewCell {
    PF_CLASS(ZVShareModifyViewCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVShareModifyViewCell";
    static constexpr int64_t kUnitTag = 8000;

    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    void setIsShow(bool multiple);
    void dataModel(const Ref<ZVShareModifyView>& editor, int64_t row);
    void lessTapAction();
    void addTapAction();
    void lasssTapAction(UIGestureRecognizer* recognizer);

    Ref<UILabel> titelLabel, lessLa, valueLa, addLa, beiLa;
    std::vector<Ref<UILabel>> laArray;
    // Runs after each change the row makes.
    std::function<void()> block;

  private:
    void showRow();
    Weak<ZVShareModifyView> editor_;
    int64_t rows_ = 0;
    KBStakeRow row_;
    Ref<UIView> tapView_;
};

class ZVShareModifyView : public UITableView,
                          public UITableViewDataSource,
                          public UITableViewDelegate {
    PF_CLASS(ZVShareModifyView, UITableView)
  public:
    using Success = std::function<void(const KBShareZDModel& copy)>;

    static Ref<ZVShareModifyView> initWithDataModel(const KBShareZDModel& slip,
                                                    const std::string& betType, Success success);

    void confirmAction();
    void cellTapAction();
    void calculateTotalAmount(int64_t cents);
    void myTap() {}

    KBShareZDModel& myMo() { return myMo_; }
    const std::string& betType() const { return betType_; }
    const Ref<UILabel>& footLa() const { return footLa_; }

    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override { return 1; }
    int64_t numberOfRowsInSection(UITableView&, int64_t) override {
        return static_cast<int64_t>(myMo_.betDetail.size());
    }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<CGFloat> heightForFooterInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForFooterInSection(UITableView&, int64_t) override;

  private:
    void build();
    KBShareZDModel myMo_;
    std::string betType_;
    Success block_;
    Ref<UILabel> footLa_;
};
