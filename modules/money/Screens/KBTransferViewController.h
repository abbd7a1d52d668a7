#pragma once
// "转账": sends money to the friend of a one-to-one chat or to a group
// member the chooser picked. Loads the transfer limits, takes an amount and
// a note, checks them, asks for the pay password and the account name and
// posts one operation envelope; the transfer reaches the chat by push.
#include <optional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"
#include "modules/money/Model/KBMoneyRecords.h"
#include "modules/money/Model/KBSendTrans.h"

class KBNormalNavBarView;

class KBTransferViewController : public UIViewController, public UITextFieldDelegate {
    PF_CLASS(KBTransferViewController, UIViewController)
  public:
    enum class Stage { Loading, Ready, Password, Posting, Closed };
    static constexpr int64_t kNoteMax = 20;  // UTF-16 units

    // Set by the opener before presenting.
    std::string chatRoom;
    int64_t type = 1;    // 1 one-to-one, 2 group
    std::string foimid;  // the receiver's user id
    std::string name;    // the receiver's display name

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::optional<bool> shouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::string& string) override;

    void sendMoney();
    void cancelTapped();

    Stage stage() const { return stage_; }
    const Ref<UITextField>& moneyTextView() const { return moneyTextView_; }
    const Ref<UITextField>& instructionsField() const { return instructionsField_; }
    const Ref<UIButton>& confirmBtn() const { return confirmBtn_; }

  private:
    void queryLimits();
    void amountChanged();
    void post(const std::string& digest);
    void close();
    Ref<KBTransferViewController> me() {
        return std::static_pointer_cast<KBTransferViewController>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }

    Stage stage_ = Stage::Loading;
    std::optional<KBQueryConfigDataModel> limits_;
    Ref<KBNormalNavBarView> normalNavBarView_;
    Ref<UILabel> nameImageLabel_, nameLabel_, instructionsLabel_, leftMoneyLabel_;
    Ref<UIView> bottomView_, linview_;
    Ref<UITextField> moneyTextView_, instructionsField_;
    Ref<UIButton> confirmBtn_;
};
