#pragma once
// The bar of tabs at the bottom of a tab bar controller: 49 points plus the
// screen's bottom inset, its items side by side in equal widths. The
// selected item shows its selected image and title colour in the bar's
// tint (images that are always-original keep their own colours); the
// others show theirs in the unselected tint. A badge shows on a red pill at
// the top right of its item's image. A tap on an item asks the bar's owner
// to select it.
#include <functional>
#include <optional>
#include <vector>

#include "UIKit/Image/UIImage.h"
#include "UIKit/UIControl.h"

class UILabel;
class UITabBarItem;

// The red pill with a tab's badge text.
class UITabBarBadgeView : public UIView {
    PF_CLASS(UITabBarBadgeView, UIView)
  public:
    void initWithFrame(CGRect frame) override;
    void setText(const std::string& text);
    const Ref<UILabel>& label() const { return label_; }
    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;

  private:
    Ref<UILabel> label_;
};

// One item of a tab bar; it draws the item's image itself, tinted or not.
class UITabBarButton : public UIControl {
    PF_CLASS(UITabBarButton, UIControl, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    void initWithFrame(CGRect frame) override;
    void setItem(const Ref<UITabBarItem>& item);
    Ref<UITabBarItem> item() const { return item_.lock(); }
    void setSelected(bool selected) override;
    // Colours follow the bar's tints.
    void refresh();
    void tintColorDidChange() override { refresh(); }
    void layoutSubviews() override;

    void drawRect(CGRect rect) override;

    const Ref<UILabel>& titleLabel() const { return label_; }
    // The image shown now, and where.
    UIImageRef displayedImage() const;
    CGRect imageFrame() const;
    // nullptr without a badge.
    const Ref<UITabBarBadgeView>& badgeView() const { return badge_; }

  private:
    UIColor currentTint() const;

    Weak<UITabBarItem> item_;
    Ref<UILabel> label_;
    Ref<UITabBarBadgeView> badge_;
};

class UITabBar : public UIView {
    PF_CLASS(UITabBar, UIView)
  public:
    void initWithFrame(CGRect frame) override;

    const std::vector<Ref<UITabBarItem>>& items() const { return items_; }
    void setItems(std::vector<Ref<UITabBarItem>> items, bool animated = false);
    Ref<UITabBarItem> selectedItem() const { return selectedItem_.lock(); }
    void setSelectedItem(const Ref<UITabBarItem>& item);

    // Titles and images of the items not selected; empty: grey.
    const std::optional<UIColor>& unselectedItemTintColor() const { return unselectedTint_; }
    void setUnselectedItemTintColor(std::optional<UIColor> color);
    // The background; empty: the system's light grey.
    const std::optional<UIColor>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<UIColor> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);

    // What a tap on an item does (the tab bar controller selects its tab).
    void setSelectHandler(std::function<void(const Ref<UITabBarItem>&)> handler) {
        selectHandler_ = std::move(handler);
    }

    // The item views, in item order.
    const std::vector<Ref<UITabBarButton>>& buttons() const { return buttons_; }

    // 49 points plus the bottom inset.
    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;

  private:
    friend class UITabBarButton;
    void rebuild();
    void refreshBackground();
    void refreshButtons();
    void buttonTapped(UITabBarButton* button);

    std::vector<Ref<UITabBarItem>> items_;
    Weak<UITabBarItem> selectedItem_;
    std::optional<UIColor> unselectedTint_;
    std::optional<UIColor> barTintColor_;
    bool translucent_ = true;
    std::function<void(const Ref<UITabBarItem>&)> selectHandler_;
    std::vector<Ref<UITabBarButton>> buttons_;
};
