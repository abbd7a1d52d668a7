#pragma once
// The root screen of the friends tab: the friends in the A–Z list under a
// head with the search box and two entry rows ("新的佐友" with the number
// of new requests, "标签"), the count line "%ld位佐友" under the list and a
// "more" menu ("添加佐友", "批量删除好友").
//
// From its creation with the tab bar it keeps the cached friend list fresh
// and counts the requests that came since the new-friends list was last
// loaded, on its row and on the tab's badge; it asks again each time it
// appears and when the friends change ("kChangeFriends"). One friend-list
// fetch runs at a time: a fetch asked for meanwhile runs once after it.
// A reply older than the cache is not merged over it.
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Refresh/RefreshHeader.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/friends/Views/ZVRootListView.h"

class UIButton;
class VSAResult;
class ZVListBottomNumberLa;

class ZVFriendRootVc : public ZVBasicVc {
    PF_CLASS(ZVFriendRootVc, ZVBasicVc)
  public:
    ~ZVFriendRootVc() override;
    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void getFriendListData();
    void getNnReadMsg();
    void reloadNureadView();
    // 0 friend detail, 1 remark, 2 batch delete, 3 add by number, 4 search.
    void pushVcWith(uint64_t kind, const Ref<RXJSONModel>& record);
    void moreClicked();
    void addOldata();

    const Ref<ZVRootListHeadView>& headView() const { return headView_; }
    const Ref<ZVRootListView>& mainView() const { return mainView_; }
    const Ref<ZVFriendListArarryModel>& myMo() const { return myMo_; }
    const Ref<ZVListBottomNumberLa>& bottomLa();
    int64_t nuRead() const { return nuRead_; }
    void setNuRead(int64_t n) { nuRead_ = n; }
    const Ref<RefreshHeader>& refreshHeader() const { return refresh_; }
    const Ref<UIButton>& moreButton() const { return moreButton_; }
    // Whether a friend-list fetch is on the wire.
    bool fetching() const { return fetching_; }

  private:
    Ref<ZVFriendRootVc> me();
    void handleFriendList(const Ref<VSAResult>& result);
    void showFriends(const std::vector<Ref<ZVFriendListModel>>& shown);
    // The cached friend list, decoded again only when the store says the
    // list may have changed since the last decode.
    Ref<ZVFriendListArarryModel> cachedList();

    Ref<ZVRootListHeadView> headView_;
    Ref<ZVRootListView> mainView_;
    Ref<ZVFriendListArarryModel> myMo_;
    Ref<ZVListBottomNumberLa> bottomLa_;
    Ref<RefreshHeader> refresh_;
    Ref<UIButton> moreButton_;
    int64_t nuRead_ = 0;
    bool fetching_ = false;
    bool fetchAgain_ = false;
    Ref<ZVFriendListArarryModel> decoded_;
    const void* decodedStore_ = nullptr;
    uint64_t decodedAt_ = 0;
};
