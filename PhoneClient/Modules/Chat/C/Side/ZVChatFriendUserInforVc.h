#pragma once
// "聊天信息" of a one-to-one chat: the friend's header, the mute and pin
// switches and "清空聊天记录".
//
// A switch shows only what is in effect on the server: one change runs at a
// time (the switches take no touches meanwhile), and a refused or failed
// change puts the flag and the switch back. Clearing asks the server first
// and drops the local history only once the server has cleared it, so the
// two never disagree after a refusal.
#include <optional>
#include <string>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"

class ZVMeRootHeadView;
class ZVShowBoxView;

class ZVChatFriendUserInforVc : public ZVBasicVc,
                                public UITableViewDataSource,
                                public UITableViewDelegate {
    PF_CLASS(ZVChatFriendUserInforVc, ZVBasicVc)
  public:
    static constexpr const char* kTitle = "聊天信息";
    static constexpr const char* kMuteTitle = "消息免打扰";
    static constexpr const char* kTopTitle = "置顶聊天";
    static constexpr const char* kClearTitle = "清空聊天记录";
    static constexpr const char* kNoFriend = "该用户已不是你好友";
    static constexpr const char* kClearPrompt = "确认清空聊天记录?";
    static constexpr const char* kClearFailed = "清空聊天记录失败";

    // Makes the screen for the friend's user id and pushes it on the
    // navigation controller of `from`.
    static Ref<ZVChatFriendUserInforVc> pushFromVC(const Ref<UIViewController>& from,
                                                   const std::string& userId);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Synchronises the cached friend list, then reloadViews.
    void getDataList();
    // Looks the friend up in the cached list and fills the header.
    void reloadViews();
    void chengHeaderWith(const std::string& userId, const std::string& userName,
                         const std::string& zvId);
    // A switch of row `row` (0 mute, 1 pin) turned to "1" or "0".
    void switchChanged(int64_t row, const std::string& value);
    // The clear-history prompt; its "确认" runs clearHistory.
    void showClearBox();
    void clearHistory();

    const std::string& userId() const { return userId_; }
    const Ref<ZVFriendListModel>& model() const { return model_; }
    const Ref<ZVMeRootHeadView>& headView() const { return headView_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    bool updating() const { return updating_; }

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override { return 2; }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return 43;
    }
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVChatFriendUserInforVc> me();
    // Sends both flags of the record; `undo` puts the changed flag back.
    void chengUserSetting(std::function<void()> undo);
    void applyToConversation();

    std::string userId_;
    Ref<ZVFriendListModel> model_;
    Ref<ZVMeRootHeadView> headView_;
    Ref<UITableView> myTableView_;
    bool updating_ = false;
};
