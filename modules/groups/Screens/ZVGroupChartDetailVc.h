#pragma once
// "详细信息": a group reached by its number, its QR code or a name card.
// A member goes straight to its chat; anyone else may apply to join or
// enter the chat as a guest, which sends nothing.
#include <optional>
#include <string>

#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/groups/Model/ZVGroupRequests.h"

class UILabel;
class ZVMeRootHeadView;
class ZVUserInforDetaiBottomView;

// The introduction row: one grey label, as many lines as the text needs.
class ZVGroupChartDetailCell : public UITableViewCell {
    PF_CLASS(ZVGroupChartDetailCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVGroupChartDetailCell";
    const Ref<UILabel>& label();
    void cellDataWith(const std::string& text, CGFloat height);

  private:
    Ref<UILabel> label_;
};

class ZVGroupChartDetailVc : public ZVBasicVc,
                             public UITableViewDataSource,
                             public UITableViewDelegate {
    PF_CLASS(ZVGroupChartDetailVc, ZVBasicVc)
  public:
    static Ref<ZVGroupChartDetailVc> pushFromVC(const Ref<UIViewController>& from,
                                                const std::string& groupId);
    // Must be set before the view loads: the lookup goes by number then.
    void setGroupNo(const std::string& groupNo) { groupNo_ = groupNo; }

    void viewDidLoad() override;
    void getData();
    void getDataWithGroupNo();
    void addView();
    void addGroup();
    // The footer's buttons: "0" applies, "1" (and a member's only
    // button) opens the group's chat.
    void bottomChosen(const std::string& choice);

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table,
                                                      int64_t section) override;

    std::string groupId;
    const std::optional<std::string>& groupNo() const { return groupNo_; }
    const Ref<ZVGroupDetailDataModel>& myGroupMode() const { return myGroupMode_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVMeRootHeadView>& headView() const { return headView_; }
    const Ref<ZVUserInforDetaiBottomView>& bottomView() const { return bottomView_; }
    bool member() const { return member_; }
    CGFloat cellHight() const { return cellHight_; }
    // An application is on its way (further taps send nothing).
    bool applying() const { return applying_; }

  private:
    Ref<ZVGroupChartDetailVc> me();
    void lookupAnswered(const Ref<VSAResult>& result);
    std::optional<std::string> groupNo_;
    Ref<ZVGroupDetailDataModel> myGroupMode_;
    Ref<UITableView> myTableView_;
    Ref<ZVMeRootHeadView> headView_;
    Ref<ZVUserInforDetaiBottomView> bottomView_;
    std::string info_;
    CGFloat cellHight_ = 40;
    bool member_ = false;
    bool applying_ = false;
};
