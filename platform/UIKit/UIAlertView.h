#pragma once
// The older alert: a title, a message, a cancel button and more buttons,
// answering through a delegate by button index (cancel 0, the others from
// 1 in the order given). It shows as a UIAlertController presented over
// the key window's screen, so it looks, presents and dismisses the same
// way; the delegate hears the tap once the alert has gone. The alert view
// stays alive while it shows.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/NSObject.h"

class UIAlertView;
class UIAlertController;

// Every method is optional.
class UIAlertViewDelegate {
  public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(UIAlertView& alertView, int64_t buttonIndex) {}
};

class UIAlertView : public NSObject {
    PF_CLASS(UIAlertView, NSObject)
  public:
    UIAlertView() = default;
    ~UIAlertView() override;

    // An empty cancel title leaves the cancel button out; the other
    // buttons then count from 0.
    void initWithTitle(std::string title, std::string message,
                       const Weak<UIAlertViewDelegate>& delegate, std::string cancelButtonTitle,
                       std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    const Weak<UIAlertViewDelegate>& delegate() const { return delegate_; }
    void setDelegate(const Weak<UIAlertViewDelegate>& delegate) { delegate_ = delegate; }
    // -1 without a cancel button.
    int64_t cancelButtonIndex() const { return cancelIndex_; }
    int64_t numberOfButtons() const { return static_cast<int64_t>(buttons_.size()); }
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(int64_t index) const;
    // Shown now (presented and not yet dismissed).
    bool isVisible() const;

    // Presents over the key window's screen; nothing without a key window
    // whose root controller shows, or while this alert already shows.
    void show();

  private:
    void clicked(int64_t index);

    std::string title_;
    std::string message_;
    Weak<UIAlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    int64_t cancelIndex_ = -1;
    // The controller showing it; it holds this alert view through its
    // actions, not the other way round.
    Weak<UIAlertController> shown_;
};
