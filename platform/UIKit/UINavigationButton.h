#pragma once
// How a navigation bar shows a title or image item, and its back button: a
// small control with a label and an image, in the item's tint (or the
// bar's). A tap sends the item's action, or the back handler for the back
// button. A full button class may take its place later; the bar only needs
// the size it fits and a tap.
#include <functional>
#include <string>

#include "UIKit/UIControl.h"

class UIBarButtonItem;
class UILabel;
class UIImageView;

class UINavigationButton : public UIControl {
    PF_CLASS(UINavigationButton, UIControl)
  public:
    void initWithFrame(CGRect frame) override;

    // Shows `item` and sends its action when tapped.
    void setItem(const Ref<UIBarButtonItem>& item);
    Ref<UIBarButtonItem> item() const { return item_.lock(); }
    // Shows a back chevron and `title`; a tap calls `onTap`.
    void setBackTitle(const std::string& title, std::function<void()> onTap);
    // A picture in place of the drawn chevron (nullptr: the chevron);
    // set before setBackTitle.
    void setBackIndicator(Ref<const class UIImage> image) { indicator_ = std::move(image); }
    bool isBackButton() const { return back_; }

    const Ref<UILabel>& titleLabel() const { return label_; }
    // The title shown ("" for an image item).
    const std::string& title() const;

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void tintColorDidChange() override;
    void setEnabled(bool enabled) override;
    void setHighlighted(bool highlighted) override;

  private:
    void tapped();
    void refreshColors();
    CGFloat indicatorWidth() const;

    Weak<UIBarButtonItem> item_;
    Ref<UILabel> chevron_;
    Ref<const class UIImage> indicator_;
    Ref<UIImageView> indicatorView_;
    Ref<UILabel> label_;
    Ref<UIImageView> imageView_;
    std::function<void()> onTap_;
    bool back_ = false;
};
