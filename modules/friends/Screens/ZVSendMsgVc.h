#pragma once
// "朋友验证": a greeting, prefilled "我是：" and the own name, sent with
// the friend request on "完成". A successful request hands the reply's "m"
// to the opener ("passed" when the person accepted at once) and closes; a
// refusal is told on the first window and the screen stays. One request at
// a time: "完成" takes no tap while one runs.
#include <functional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/friends/Model/ZVFriendRecords.h"

class ZVSendMsgVc : public ZVBasicVc, public UITextFieldDelegate {
    PF_CLASS(ZVSendMsgVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::string&)>;
    static constexpr const char* kHint = "你需要发送验证申请，等待对方通过";
    static constexpr const char* kPlaceholder = "添加备注名";

    static Ref<ZVSendMsgVc> pushFromVC(const Ref<UIViewController>& from,
                                       const Ref<ZVNewFriendDetaiModel>& record, Block success);

    void viewDidLoad() override;
    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;
    void tapActions();
    void completeClicked();

    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& clseIcon() const { return clseIcon_; }
    const Ref<UIButton>& doneButton() const { return done_; }

  private:
    Ref<ZVSendMsgVc> me();

    Ref<ZVNewFriendDetaiModel> userModel_;
    Block block_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> clseIcon_;
    Ref<UIButton> done_;
    bool sending_ = false;
};
