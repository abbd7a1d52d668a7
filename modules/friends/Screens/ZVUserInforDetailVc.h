#pragma once
// "详细信息" of a friend: the header with avatar, remark or name, account
// number and nickname; the remark-and-tags row; sex, region and signature;
// and "发送消息" under the list. The "more" button opens the friend's
// settings, the remark-and-tags row the remark screen. The friend's
// current data comes from "friendUserGet"; the friend's name then reaches
// the cached friend list.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/friends/Screens/ZVInviteThread.h"
#include "app/Base/ZVOpeners.h"

class ZVMeRootHeadView;
class ZVMsgItemModel;
class ZVUserInforDetaiBottomView;

class ZVUserInforDetailVc : public ZVBasicVc,
                            public UITableViewDataSource,
                            public UITableViewDelegate {
    PF_CLASS(ZVUserInforDetailVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::string&)>;

    static Ref<ZVUserInforDetailVc> pushFromVC(const Ref<UIViewController>& from,
                                               const Ref<ZVFriendListModel>& record, Block success);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void getUserInfor();
    void chengHeaderWith(const RXText& userId, const RXText& userName, const RXText& zvId);
    std::string cellDetalStringWithRow(int64_t row) const;
    void pushChatVc();
    void moreClicked();
    // The request's thread, when opened from the new-friends list.
    std::string threadKey() const;
    void getUserMsgList();
    void addMsgView(const std::vector<Ref<ZVMsgItemModel>>& items);
    void replyMsg(const std::string& text);
    const std::vector<std::string>& msgAr() { return thread()->lines(); }

    const std::vector<std::vector<std::string>>& dataAr() const { return dataAr_; }
    const Ref<ZVMeRootHeadView>& headView() const { return headView_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVFriendInfroModel>& model() const { return model_; }
    const Ref<ZVFriendListModel>& myModel() const { return myModel_; }
    const ZVOpeners::Records& tagAr() const { return tagAr_; }
    void setNewFriend(bool on) { newFriend_ = on; }
    void setTypeRoles(bool on) { typeRoles_ = on; }

    // ---- table ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVUserInforDetailVc> me();
    std::string tagsText() const;

    Block block_;
    std::vector<std::vector<std::string>> dataAr_;
    Ref<ZVMeRootHeadView> headView_;
    Ref<UITableView> myTableView_;
    Ref<ZVFriendInfroModel> model_;
    ZVOpeners::Records tagAr_;
    Ref<ZVFriendListModel> myModel_;
    bool newFriend_ = false;
    bool typeRoles_ = false;
    const std::shared_ptr<ZVInviteThread>& thread();
    std::shared_ptr<ZVInviteThread> thread_;
};
