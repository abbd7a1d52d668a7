#pragma once
// The multi-select contact picker. A mode (0-10) chosen by the opener decides
// what it lists, what starts chosen or disabled, the limit, and what "确认"
// does: hand the choice back, or send the mode's request. The choosing rules
// live in ZVPickerModel; this screen draws them and talks to the server.
//
// A finish that comes late (a reply, a 2 s wait) still calls the opener's
// block, and then takes only this picker off its stack, if it is still there.
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/contacts/Model/ZVPickerModel.h"

class ZVGroupMiniHeaderView;
class ZVListBottomNumberLa;
class ZVNewGroupBottomView;
class ZVNewGroupHeaderView;

class ZVFriendDeleteVc : public ZVBasicVc,
                         public UITableViewDataSource,
                         public UITableViewDelegate {
    PF_CLASS(ZVFriendDeleteVc, ZVBasicVc)
  public:
    // What the block receives by mode: the chosen records (a
    // std::vector<Ref<RXJSONModel>>) in modes 1-5, 9 and 10; the new group's
    // id (std::string) in mode 6; the new owner's user id (std::string) in 7.
    using Block = std::function<void(const std::any&)>;

    // requestParams: member or friend records (std::vector of
    // Ref<RXJSONModel>, of Ref<ZVFriendListModel> or of
    // Ref<ZVGroupItemsDatModel>) for modes 2, 3, 4, 5, 7 and 8; id strings
    // (std::vector<std::string>) for modes 9 and 10.
    // The member modes (4, 5, 7, 8) act on `groupId`; mode 7 asks with
    // `groupName`. Both are set before the picker loads.
    static Ref<ZVFriendDeleteVc> pushFromVC(const Ref<UIViewController>& from,
                                            const std::any& requestParams, int64_t vcType,
                                            Block success, const std::string& groupId = "",
                                            const std::string& groupName = "");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::string& groupId() const { return groupId_; }
    void setGroupId(std::string id) { groupId_ = std::move(id); }
    const std::string& groupName() const { return groupName_; }
    void setGroupName(std::string name) { groupName_ = std::move(name); }

    ZVPickerModel& model() { return model_; }
    const Ref<ZVNewGroupHeaderView>& headerView() const { return headerView_; }
    const Ref<ZVNewGroupBottomView>& bottomView() const { return bottomView_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVGroupMiniHeaderView>& miniHeader();
    const Ref<ZVListBottomNumberLa>& bottomLa();
    // Whether a confirm's request is out (taps of "确认" are ignored then).
    bool busy() const { return busy_; }

    // The data steps, the A-Z pass and the counter.
    void getData();
    void getGroupList();
    void getForbiddenData();
    void arraryToGroup();
    void reloadBottomView();
    void allButClicked();
    void shearchAtion(const std::string& text);
    // The confirm of the bar.
    void upData();

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;

    ZVFriendDeleteVc() : model_(0) {}

  private:
    Ref<ZVFriendDeleteVc> me() {
        return std::static_pointer_cast<ZVFriendDeleteVc>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }
    void addView();
    CGFloat fullTableHeight() const;
    void handHeader();
    void showListed();
    void showBoxViewWith();
    void askBatchDelete();
    void upDataDeteleData();
    void sendGroupRequest();
    void groupForbidden();
    void handOver();
    // Calls the block with `value`, then takes this picker off its stack.
    void finish(const std::any& value, bool close);
    void transferTapped(const Ref<RXJSONModel>& row);

    ZVPickerModel model_;
    Block block_;
    std::string groupId_, groupName_;
    Ref<ZVFriendListArarryModel> maxModel_;
    Ref<ZVNewGroupHeaderView> headerView_;
    Ref<ZVNewGroupBottomView> bottomView_;
    Ref<UITableView> myTableView_;
    Ref<ZVGroupMiniHeaderView> miniHeader_;
    Ref<ZVListBottomNumberLa> bottomLa_;
    bool busy_ = false;
    bool finished_ = false;
};
