#pragma once
// "设置资料" of a friend: "设置备注" opens the remark and tags screen,
// "加入黑名单" blocks or unblocks at once, and the red "删除" deletes the
// friend at once and returns to the root screen. The opener hears of a
// changed remark (the friend record) and of a deletion ("deleteModel").
// A refused or failed black-list change puts the switch back.
#include <any>
#include <functional>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UIButton.h"
#include "UIKit/UISwitch.h"
#include "app/Base/ZVBasicVc.h"
#include "app/Base/ZVOpeners.h"

class ZVSettingFriendDataVc : public ZVBasicVc {
    PF_CLASS(ZVSettingFriendDataVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::any&)>;

    static Ref<ZVSettingFriendDataVc> pushFromVC(const Ref<UIViewController>& from,
                                                 const Ref<ZVFriendListModel>& record,
                                                 const ZVOpeners::Records& tags, Block success);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void entTagVcActioin();
    void switchChange(UISwitch* sw);
    void actions();

    const Ref<ZVFriendListModel>& model() const { return model_; }
    const Ref<UISwitch>& blackSwitch() const { return switch_; }
    const Ref<UIButton>& deleteButton() const { return delete_; }

  private:
    Ref<ZVSettingFriendDataVc> me();

    Ref<ZVFriendListModel> model_;
    ZVOpeners::Records tagAr_;
    Block block_;
    Ref<UISwitch> switch_;
    Ref<UIButton> delete_;
};
