#pragma once
// The small mark beside a message bubble: a spinner while the message is
// being sent, the failed mark once it failed, nothing once it is sent. A
// tap on the mark is reported to the delegate (the cell), which is how a
// resend starts. Main thread only.
#include <cstdint>

#include "UIKit/UIView.h"

class UIActivityIndicatorView;
class UIImageView;

class KBChatStateViewDelegate {
  public:
    virtual ~KBChatStateViewDelegate() = default;
    // The state view was tapped. Optional: the default does nothing.
    virtual void ageAngSendMsg() {}
};

class KBChatStateView : public UIView {
    PF_CLASS(KBChatStateView, UIView)
  public:
    KBChatStateView() = default;

    // Made from an interface file: builds the subviews.
    void awakeFromNib() override;
    // Made in code: the same.
    void initWithFrame(CGRect frame) override;
    void setup();
    void layoutSubviews() override;

    uint64_t messageState() const { return messageState_; }
    // 10 or 11: the spinner turns; 21: the failed mark; anything else hides
    // the whole view, so a sent message offers nothing to tap.
    void setMessageState(uint64_t state);

    Weak<KBChatStateViewDelegate> delegates;

    const Ref<UIActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    const Ref<UIImageView>& imageView() const { return imageView_; }

    // The tap's action.
    void angSendMsgActions();

  private:
    uint64_t messageState_ = 0;
    Ref<UIActivityIndicatorView> indicatorView_;
    Ref<UIImageView> imageView_;
};
