#pragma once
// "新的佐友": the friend requests concerning the user, fetched from the
// cached list's time and merged into it, grouped by day (today's each
// under its time, "昨天", then weekday names), newest first, each row with
// its state. A tap opens the person: a friend's detail when he is one
// (with the request's thread), else the request's detail. Type 1 lists the
// group notices the same way ("群通知", opened from the groups tab): a tap
// opens an application, the group's chat, or says the group is gone.
#include <cstdint>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/friends/Model/ZVFriendRecords.h"
#include "modules/groups/Model/ZVGroupNotiRecords.h"

class ZVListBottomNumberLa;

class ZVAddNewFriendVc : public ZVBasicVc,
                         public UITableViewDataSource,
                         public UITableViewDelegate {
    PF_CLASS(ZVAddNewFriendVc, ZVBasicVc)
  public:
    static Ref<ZVAddNewFriendVc> pushFromVC(const Ref<UIViewController>& from, uint64_t type);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void getNewFirendListData();
    void dataArarryToGroupArarry(const std::vector<Ref<ZVNewFriendListItemModel>>& records);
    // Type 1: the group notices, fetched and grouped the same way.
    void getGroupNotData();
    void dataArarryToGroupArarry(const std::vector<Ref<ZVGroupNotiModel>>& notices, bool isGroup);
    void groupCellTapAction(const Ref<ZVGroupNotiModel>& notice);
    void entChartVc(const std::string& groupId);
    void entUserDetailVc(const std::string& applicant, const std::string& groupId,
                         const std::string& targetId, const std::string& text);

    uint64_t myType() const { return myType_; }
    const std::vector<std::string>& titleAr() const { return titleAr_; }
    const std::vector<std::vector<Ref<ZVNewFriendListItemModel>>>& dataAr() const {
        return dataAr_;
    }
    const std::vector<std::vector<Ref<ZVGroupNotiModel>>>& groupAr() const { return groupAr_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }

    // ---- table ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVAddNewFriendVc> me();
    void showFooter(const std::string& emptyText);

    uint64_t myType_ = 0;
    Ref<UITableView> myTableView_;
    std::vector<std::string> titleAr_;
    std::vector<std::vector<Ref<ZVNewFriendListItemModel>>> dataAr_;
    std::vector<std::vector<Ref<ZVGroupNotiModel>>> groupAr_;
    Ref<ZVListBottomNumberLa> bottomLa_;
};
