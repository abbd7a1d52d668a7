#pragma once
// "发红包": prepares a red packet for the open chat, checks it against the
// limits the service gives, asks for the pay password and the account name,
// and posts one operation envelope. One chain runs at a time: ready →
// checks → password popup → account prompt → posting → outcome; confirm
// acts only when ready with the limits loaded. The red packet reaches the
// chat by push; this screen adds nothing to it.
#include <optional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"
#include "modules/money/Model/KBMoneyRecords.h"
#include "modules/money/Model/KBSendTrans.h"

class KBNormalNavBarView;

class KBSendMoneyViewController : public UIViewController,
                                  public UITextFieldDelegate,
                                  public UITextViewDelegate {
    PF_CLASS(KBSendMoneyViewController, UIViewController)
  public:
    enum class Stage { Loading, Ready, Password, Posting, Closed };

    // Set by the opener before presenting.
    std::string chatRoom;
    int64_t type = 1;         // 1 one-to-one, 2 group
    std::string foimid;       // the friend's user id (one-to-one)
    int64_t peopleCount = 0;  // group members

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    std::optional<bool> shouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::string& string) override;
    std::optional<bool> shouldChangeTextInRange(UITextView& textView, NSRange range,
                                                const std::string& text) override;

    void sendMoney();    // the confirm button
    void selectStyle();  // the style link
    void cancelTapped();

    Stage stage() const { return stage_; }
    int64_t styleType() const { return styleType_; }
    const Ref<UITextField>& moneyTextView() const { return moneyTextView_; }
    const Ref<UITextField>& mmoneyTextView() const { return mmoneyTextView_; }
    const Ref<UITextView>& textView() const { return textView_; }
    const Ref<UILabel>& moneyDesLabel() const { return moneyDesLabel_; }
    const Ref<UILabel>& moneyCenterLabel() const { return moneyCenterLabel_; }
    const Ref<UIButton>& confirmBtn() const { return confirmBtn_; }

  private:
    void buildViews();
    void layoutRows();
    void fillStyle();
    void queryLimits();
    void amountChanged();
    void banner(const std::string& text);
    void askPassword();  // the popup, then the account prompt
    void post(const std::string& digest);
    void close();
    Ref<KBSendMoneyViewController> me() {
        return std::static_pointer_cast<KBSendMoneyViewController>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }

    Stage stage_ = Stage::Loading;
    int64_t styleType_ = 1;
    std::optional<KBQueryConfigDataModel> limits_;
    std::string wishingRemark_;
    Ref<KBNormalNavBarView> normalNavBarView_;
    Ref<UIView> topBaseView_, mBaseView_;
    Ref<UILabel> leftMoneyLabel_, leftTextLabel_, owerActionLabel_, mleftMoneyLabel_, numberLabel_,
        moneyDesLabel_, instructionsLabel_, moneyCenterLabel_, bottomLabel_;
    Ref<UIButton> styleLink_, confirmBtn_;
    Ref<UITextField> moneyTextView_, mmoneyTextView_;
    Ref<UITextView> textView_;
};
