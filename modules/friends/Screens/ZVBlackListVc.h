#pragma once
// "通讯录黑名单": the friends the user blocks, read from the cached friend
// list each time the screen shows, in the cached order, with the count line
// "共 %ld 条数据". A tap opens the friend's detail, from whose settings the
// block is lifted.
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"

class ZVListBottomNumberLa;

class ZVBlackListVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVBlackListVc, ZVBasicVc)
  public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void getFriendListData();

    const std::vector<Ref<ZVFriendListModel>>& dataAr() const { return dataAr_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVListBottomNumberLa>& bottomLa();

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    std::vector<Ref<ZVFriendListModel>> dataAr_;
    Ref<UITableView> myTableView_;
    Ref<ZVListBottomNumberLa> bottomLa_;
};
