#pragma once
// The pay-password popup: title, the kind of operation, the amount, six
// boxes that fill with a dot per digit and the hint "密码为 6 位数字". The
// sixth digit hands the six digits to the owner's block and closes the
// popup; the close button closes it and tells the owner through the cancel
// block. The hidden field takes digits only, at most six, and is secure; it
// is emptied the moment the digits have been handed over or the popup
// closes, so the PIN lives only in the owner's hands.
#include <functional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "ui/Popup/JTPopViewManagerBaseView.h"

class KBInputAlertView : public JTPopViewManagerBaseView, public UITextFieldDelegate {
    PF_CLASS(KBInputAlertView, JTPopViewManagerBaseView)
  public:
    static constexpr CGFloat kWidth = 283, kHeight = 220, kTop = 75;
    static constexpr int64_t kFirstBoxTag = 10;

    void initWithTitle(const std::string& title, const std::string& subTitle,
                       const std::string& money);

    // Called once with the six digits.
    void setAutoBlock(std::function<void(const std::string&)> block) {
        autoBlock_ = std::move(block);
    }
    // Called when the popup closes without handing over six digits.
    void setCancelBlock(std::function<void()> block) { cancelBlock_ = std::move(block); }

    void show();
    void dismiss();
    // The close button.
    void cancelTapped();
    // After every edit of the hidden field.
    void textFieldDidChange(UITextField* field);
    // A tap on the popup brings the number pad back.
    void textbecom();

    std::optional<bool> shouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::string& string) override;

    const Ref<UITextField>& moneyTextView() const { return moneyTextView_; }
    const Ref<UIButton>& cancelbtn() const { return cancelbtn_; }
    const Ref<UILabel>& moneyLabel() const { return moneyLabel_; }
    // How many dots show.
    int shownDots();

  private:
    void cofigUI();
    void cofigLayout();
    Ref<KBInputAlertView> me() {
        return std::static_pointer_cast<KBInputAlertView>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }

    std::string title_, subTitle_, money_;
    std::function<void(const std::string&)> autoBlock_;
    std::function<void()> cancelBlock_;
    Ref<UIButton> cancelbtn_;
    Ref<UILabel> titleLabel_, subLabel_, moneyLabel_, bottomLabel_;
    Ref<UIView> lineView_;
    Ref<UITextField> moneyTextView_;
    bool finished_ = false;  // handed over or closed: nothing more happens
};
