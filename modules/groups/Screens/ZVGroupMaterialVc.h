#pragma once
// The information screen of a group chat ("聊天信息"): the group row and the
// member grid in role order, the group's rows (share link, QR card,
// management, notice, introduction), the viewer's alias, the mute and top
// switches, clearing the history, and leaving or, for the owner,
// dismissing the group.
//
// The data arrives in a chain each time the screen comes into view: the
// group, then its members, then the grid, the table and the bottom button.
// The switches store nothing before the server agreed and turn back on a
// refusal; the screen never saves its copy of the group list on leaving.
#include <optional>
#include <string>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "modules/groups/Screens/ZVGroupMemberGrid.h"

class UIButton;
class UILabel;
class VSAResult;

class ZVGroupMaterialVc : public ZVBasicVc,
                          public UITableViewDataSource,
                          public UITableViewDelegate {
    PF_CLASS(ZVGroupMaterialVc, ZVBasicVc)
  public:
    static Ref<ZVGroupMaterialVc> pushFromVC(const Ref<UIViewController>& from,
                                             const std::string& groupId, int64_t type);
    ~ZVGroupMaterialVc() override;
    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void getData();
    void getArraryData();
    // A switch row changed: 1 mute, 2 top; value "1" on, "0" off.
    void switchChanged(int row, const std::string& value);
    // The bottom button: leave, or dismiss for the owner.
    void bottomTapped();
    void clearHistory();
    // A tap on the header: 0 a member tile (index into the ordered members),
    // 1 invite, 2 remove, 3 more members.
    void headerTapped(int kind, size_t member);
    void tileTapped(UIButton* sender);
    void moreTapped();

    std::string groupID;
    int64_t type = 1;

    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVGroupDetailDataModel>& myGroupMode() const { return myGroupMode_; }
    const Ref<ZVGroupItemDataModel>& myGroupItemMode() const { return myGroupItemMode_; }
    const ZVGroupGridLayout& grid() const { return grid_; }
    bool manager() const { return grid_.hostType != 0; }
    const std::string& mute() const { return mute_; }
    const std::string& top() const { return top_; }
    const Ref<UILabel>& bottomLabel() const { return bottomLabel_; }

    // UITableViewDataSource / UITableViewDelegate
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVGroupMaterialVc> me();
    // The cached record's share, invite and member-detail flags and the
    // switches, read afresh.
    void readCachedFlags();
    void rebuildHeader();
    void rebuildBottom();
    void refusedBox(const Ref<VSAResult>& result, const Ref<RXJSONResponse>& reply);
    std::string rowText(int row) const;
    bool rowShown(int section, int row) const;

    Ref<UITableView> myTableView_;
    Ref<UIView> headerView_;
    Ref<UIView> bottomView_;
    Ref<UILabel> bottomLabel_;
    Ref<ZVGroupDetailDataModel> myGroupMode_;
    // The group's name as fetched, empty before the fetch answers.
    std::string groupName() const {
        return myGroupMode_ ? myGroupMode_->group_name.value_or("") : std::string();
    }
    Ref<ZVGroupItemDataModel> myGroupItemMode_;
    Ref<ZVGroupItemsDatModel> meInforModel_;
    ZVGroupGridLayout grid_;
    bool cachedRecord_ = false;
    std::string allowShare_, allowAdd_, allowInvite_ = "1";
    std::string mute_ = "0", top_ = "0";
    bool switching_ = false;
    bool leaving_ = false;
};
