#pragma once
// One labelled password row of the password screens: a title at the left,
// the text field, a separator along the bottom and a clear icon at the
// right. An edit that would make the text longer than 16 UTF-16 units cuts
// it to its first 16 instead. The delegate is told while an edit is being
// proposed, before it lands, so it reads every field as it stood before
// the keystroke (the change screen's enable rule depends on exactly that).
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

class ZVSettingPwdViewDalegate {
  public:
    virtual ~ZVSettingPwdViewDalegate() = default;
    virtual void settingPwdViewTextString() = 0;
};

class ZVSettingPwdView : public UIView, public UITextFieldDelegate {
    PF_CLASS(ZVSettingPwdView, UIView)
  public:
    static constexpr uint64_t kMaxLength = 16;

    void initWithFrame(CGRect frame, const std::string& titleString,
                       const std::string& placeholder);

    Ref<ZVSettingPwdViewDalegate> myDalegate() const { return myDalegate_.lock(); }
    void setMyDalegate(Weak<ZVSettingPwdViewDalegate> delegate) {
        myDalegate_ = std::move(delegate);
    }
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& but() const { return but_; }
    const Ref<UILabel>& titleLabel() const { return titleLabel_; }

    std::optional<bool> shouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::string& string) override;
    // The clear icon was tapped.
    void tapAction();

  private:
    using UIView::initWithFrame;
    Ref<UILabel> titleLabel_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> but_;
    Weak<ZVSettingPwdViewDalegate> myDalegate_;
};
