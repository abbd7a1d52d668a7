#pragma once
// "新的佐友": the friend requests concerning the user, fetched from the
// cached list's time and merged into it, grouped by day (today's each
// under its time, "昨天", then weekday names), newest first, each row with
// its state. A tap opens the person: a friend's detail when he is one
// (with the request's thread), else the request's detail. Type 1 (the
// group notices) belongs to the groups tab's notices.
#include <cstdint>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/friends/Model/ZVFriendRecords.h"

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

    uint64_t myType() const { return myType_; }
    const std::vector<std::string>& titleAr() const { return titleAr_; }
    const std::vector<std::vector<Ref<ZVNewFriendListItemModel>>>& dataAr() const {
        return dataAr_;
    }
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

    uint64_t myType_ = 0;
    Ref<UITableView> myTableView_;
    std::vector<std::string> titleAr_;
    std::vector<std::vector<Ref<ZVNewFriendListItemModel>>> dataAr_;
    Ref<ZVListBottomNumberLa> bottomLa_;
};
