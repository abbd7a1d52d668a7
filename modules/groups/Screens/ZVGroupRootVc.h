#pragma once
// The root screen of the groups tab: the user's groups in the A–Z list
// under a head with the search box and the entry row "群通知", whose badge
// and the tab's badge count the group notices not yet opened, the count
// line "%ld个佐群" under the list and a "+" button to find a group by number.
//
// From its creation with the tab bar it brings the cached group list up to
// date and counts the unopened notices, again on every group event
// ("kChangeGroup"; a burst of events waits as one recount). A row opens the
// group's chat; swiping a row leaves the group (or, for its owner,
// dismisses it) once confirmed, and nothing is saved before the server
// agreed.
#include <cstdint>
#include <memory>
#include <string>

#include "Kits/Refresh/RefreshHeader.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/friends/Views/ZVRootListView.h"
#include "modules/groups/Screens/ZVGroupUnreadCounter.h"

class UIButton;
class VSAResult;
class ZVListBottomNumberLa;

class ZVGroupRootVc : public ZVBasicVc {
    PF_CLASS(ZVGroupRootVc, ZVBasicVc)
  public:
    ~ZVGroupRootVc() override;
    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void getListData();
    void getUnReadNumber();
    void reloadNureadView();
    // Asks to leave the group; the list's swipe calls it.
    void deleteMsgListWith(const std::string& groupId);
    void naButtonClicked();
    void addOldData();

    const Ref<ZVRootListHeadView>& headView() const { return headView_; }
    const Ref<ZVRootListView>& mainView() const { return mainView_; }
    const Ref<ZVGroupListArarryModel>& myMo() const { return myMo_; }
    const Ref<ZVListBottomNumberLa>& bottomLa();
    int64_t nuRead() const { return counter_ ? counter_->count() : 0; }
    const Ref<RefreshHeader>& refreshHeader() const { return refresh_; }
    const Ref<UIButton>& addButton() const { return addButton_; }
    // Whether a leave is waiting for its reply.
    bool leaving() const { return leaving_; }

  private:
    Ref<ZVGroupRootVc> me();
    void handleList(const Ref<VSAResult>& result);
    // The marked row shows again: a leave that did not happen.
    void restoreRow(const std::string& groupId);

    Ref<ZVRootListHeadView> headView_;
    Ref<ZVRootListView> mainView_;
    Ref<ZVGroupListArarryModel> myMo_;
    Ref<ZVListBottomNumberLa> bottomLa_;
    Ref<RefreshHeader> refresh_;
    Ref<UIButton> addButton_;
    std::unique_ptr<ZVGroupUnreadCounter> counter_;
    bool leaving_ = false;
};
