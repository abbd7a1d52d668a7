#pragma once
// "群管理": where the owner or an admin of a group changes it. The avatar
// row and the name row open the profile editors in their group mode;
// "设置隐私" the privacy switches; "管理员", "群转让" (owner only) and
// "成员禁言" the contact picker over the member records the chat-info
// screen last loaded (the same record objects).
//
// The screen sends two requests itself: the whole new admin set and the
// hand-over. Records change only after the service accepted a change; a
// refusal shows its message and leaves every record and row as it was.
#include <any>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/groups/Model/ZVGroupRecords.h"

class ZVInformationHeadView;

class ZVGroupManageVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVGroupManageVc, ZVBasicVc)
  public:
    static constexpr const char* kNoAdmin = "暂时还没有管理员，需要有管理员才能转让群";

    // `host` is the chat-info grid's judgement: 1 the owner, 2 an admin. The
    // completion is neither kept nor called.
    static Ref<ZVGroupManageVc> pushFromVC(const Ref<UIViewController>& from,
                                           const Ref<ZVGroupDetailDataModel>& group, int64_t host,
                                           std::function<void()> success = {});
    void viewDidLoad() override;

    // The row actions.
    void chooseAdmins();
    void handOver();
    void muteMembers();
    void openPrivacy();
    void renameGroup();
    void changeAvatar();
    // The pickers' answers: the chosen members of the admin picker, the
    // user id of the hand-over picker.
    void adminsChosen(const std::any& result);
    void heirChosen(const std::any& result);
    // The name editor's answer.
    void renamed(const std::string& name);

    bool isHost() const { return isHost_; }
    const std::vector<std::string>& dataAr() const { return dataAr_; }
    const Ref<ZVGroupDetailDataModel>& myGroupMode() const { return myGroupMode_; }
    const Ref<ZVInformationHeadView>& headView() const { return headView_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    bool busy() const { return busy_; }

    // UITableViewDataSource / UITableViewDelegate
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVGroupManageVc> me();
    std::string groupId() const;
    std::string groupName() const;
    void fillHead();

    Ref<ZVGroupDetailDataModel> myGroupMode_;
    bool isHost_ = false;
    std::vector<std::string> dataAr_;
    Ref<ZVInformationHeadView> headView_;
    Ref<UITableView> myTableView_;
    // A request of this screen is out: the rows that send one wait.
    bool busy_ = false;
};
