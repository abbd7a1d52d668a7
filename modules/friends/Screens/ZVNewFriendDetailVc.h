#pragma once
// "详细信息" of someone who is not a friend: the header with avatar, name
// and account number, sex, region and signature, and a bottom bar by kind
// and request state: answer a request ("拒绝邀请" / "通过验证"), ask for
// friendship ("请求添加好友", "请求加为好友"), or open the chat ("发送消息").
//
// Kinds: 0 a row of the new-friends list (loaded with "invitedUserGet"), 1
// and 3 a user found by account number (shown as given), 2 a group member,
// 4 an application to join a group. A load's reply finds the screen only
// while it lives.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/friends/Screens/ZVInviteThread.h"
#include "modules/friends/Model/ZVFriendRecords.h"

class ZVMeRootHeadView;

class ZVNewFriendDetailVc : public ZVBasicVc,
                            public UITableViewDataSource,
                            public UITableViewDelegate {
    PF_CLASS(ZVNewFriendDetailVc, ZVBasicVc)
  public:
    static Ref<ZVNewFriendDetailVc> pushFromVC(const Ref<UIViewController>& from,
                                               const std::any& requestParams, bool andGroup,
                                               uint64_t type);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    std::string cellDetalStringWithRow(int64_t row) const;
    void addBottomView();
    void upDateFriendType(const std::string& accept);
    // Type 4: lets the applicant in ("1") or not ("0").
    void addGroup(const std::string& accept);
    void requestAddFriend();
    void showFriendView(const std::string& message);
    void toChartVc();
    // The request's thread: fetched once loaded, shown in the header.
    std::string threadKey() const;
    void getUserMsgList();
    void addMsgView(const std::vector<Ref<ZVMsgItemModel>>& items);
    void replyMsg(const std::string& text);
    const std::vector<std::string>& msgAr() { return thread()->lines(); }

    void setTypeRoles(bool on) { typeRoles_ = on; }
    void setSrt(std::string text) { srt_ = std::move(text); }
    uint64_t types() const { return types_; }
    const std::vector<std::string>& dataAr() const { return dataAr_; }
    const Ref<ZVNewFriendDetaiModel>& userModel() const { return userModel_; }
    const Ref<ZVNewFriendListItemModel>& nowFriendModel() const { return nowFriendModel_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVMeRootHeadView>& headView() const { return headView_; }

    // ---- table ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override { return 2; }
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t section) override;

  private:
    Ref<ZVNewFriendDetailVc> me();
    void load();
    void applyRecord(const Ref<ZVNewFriendDetaiModel>& record);
    void fillHeader();
    void setFooter(const Ref<UIView>& view);

    bool typeRoles_ = false;
    bool isGroup_ = false;
    std::string srt_;
    bool deciding_ = false;
    std::string userId_;
    Ref<ZVMeRootHeadView> headView_;
    Ref<UITableView> myTableView_;
    std::vector<std::string> dataAr_;
    Ref<ZVNewFriendDetaiModel> userModel_;
    uint64_t types_ = 0;
    Ref<ZVNewFriendListItemModel> nowFriendModel_;
    JsonValue postDic_;
    const std::shared_ptr<ZVInviteThread>& thread();
    std::shared_ptr<ZVInviteThread> thread_;
};
