#pragma once
// One labelled input row of the login screen: a title at the left and a
// rounded input box holding the text field and its clear icon. Every edit
// is cut to 16 UTF-16 units and reported to the row's delegate with the
// text the field then holds; the clear icon empties the field.
#include <optional>
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

class ZVLonginTexFileViewDalegate {
  public:
    virtual ~ZVLonginTexFileViewDalegate() = default;
    // `text` is nullopt after the clear icon was tapped.
    virtual void textFieldViewTextType(UITextField& textField,
                                       const std::optional<std::string>& text) = 0;
    virtual void textFieldShouldReturn() {}
};

class ZVLonginTexFileView : public UIView, public UITextFieldDelegate {
    PF_CLASS(ZVLonginTexFileView, UIView)
  public:
    static constexpr uint64_t kMaxLength = 16;

    void initWithFrame(CGRect frame, const std::string& title, const std::string& placeholder);

    const Ref<UILabel>& titleLa() const { return titleLa_; }
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& closeIm() const { return closeIm_; }
    Ref<ZVLonginTexFileViewDalegate> myDalegate() const { return myDalegate_.lock(); }
    void setMyDalegate(Weak<ZVLonginTexFileViewDalegate> delegate) {
        myDalegate_ = std::move(delegate);
    }

    // Text-field delegate.
    std::optional<bool> shouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::string& string) override;
    std::optional<bool> textFieldShouldReturn(UITextField& textField) override;
    // The clear icon was tapped.
    void tapActions();

    // `text` cut to at most 16 UTF-16 units, never inside a surrogate pair.
    static std::string limited(const std::string& text);
    // The field's text once `string` replaces `range` (UTF-16 units, clamped
    // to the text).
    static std::string textAfterChange(const std::string& old, NSRange range,
                                       const std::string& string);

  private:
    using UIView::initWithFrame;
    Ref<UILabel> titleLa_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> closeIm_;
    Weak<ZVLonginTexFileViewDalegate> myDalegate_;
};
