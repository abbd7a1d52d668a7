#pragma once
// The bar at the top of a navigation controller: 44 points high, its
// background reaching up under the status bar. It shows the top item of
// its stack of navigation items: the title (or title view) centred, the
// left items (or a back button saying the item below's back title, else
// that item's title) from the left edge, the right items from the right
// edge, the first item outermost. A tap on the back button asks the bar's
// owner to go back.
#include <functional>
#include <optional>
#include <vector>

#include "Foundation/NSAttributedString.h"
#include "UIKit/UIView.h"

class UILabel;
class UIImage;
class UINavigationItem;
class UINavigationButton;

class UINavigationBar : public UIView {
    PF_CLASS(UINavigationBar, UIView)
  public:
    void initWithFrame(CGRect frame) override;

    // ---- Appearance ----
    // The background; empty: the system's light grey.
    const std::optional<UIColor>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<UIColor> color);
    // A translucent bar lets what is beneath show through its background,
    // and the content of its controller reaches up under it.
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // NSFontAttributeName (UIFont) and NSForegroundColorAttributeName
    // (UIColor) style the title.
    const NSAttributes& titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(NSAttributes attributes);
    // The picture of the back button's arrow; empty: the drawn chevron.
    const Ref<const UIImage>& backIndicatorImage() const { return backIndicatorImage_; }
    void setBackIndicatorImage(Ref<const UIImage> image);

    // ---- Items ----
    const std::vector<Ref<UINavigationItem>>& items() const { return items_; }
    void setItems(std::vector<Ref<UINavigationItem>> items, bool animated = false);
    void pushNavigationItem(const Ref<UINavigationItem>& item, bool animated = false);
    Ref<UINavigationItem> popNavigationItem(bool animated = false);
    Ref<UINavigationItem> topItem() const;
    // The item below the top one, or nullptr.
    Ref<UINavigationItem> backItem() const;

    // What a tap on the back button does (the navigation controller pops).
    void setBackHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }

    // What shows now, for tests and automation: the title label (nullptr
    // with a title view), the back button (nullptr when none shows) and the
    // views of the items on each side, outermost first.
    const Ref<UILabel>& titleLabel() const { return titleLabel_; }
    const Ref<UINavigationButton>& backButton() const { return backButton_; }
    const std::vector<Ref<UIView>>& leftItemViews() const { return leftViews_; }
    const std::vector<Ref<UIView>>& rightItemViews() const { return rightViews_; }

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;

  private:
    // Rebuilds the views of the top item.
    void reload();
    void watch(const Ref<UINavigationItem>& item);
    void refreshBackground();
    Ref<UIView> viewFor(const Ref<class UIBarButtonItem>& item);

    std::optional<UIColor> barTintColor_;
    bool translucent_ = true;
    NSAttributes titleTextAttributes_;
    Ref<const UIImage> backIndicatorImage_;
    std::vector<Ref<UINavigationItem>> items_;
    std::function<void()> backHandler_;

    Ref<UIView> background_;
    Ref<UILabel> titleLabel_;
    Ref<UIView> titleView_;
    Ref<UINavigationButton> backButton_;
    // One per item of a side: spaces have no view.
    struct Slot {
        Ref<class UIBarButtonItem> item;
        Ref<UIView> view;
    };
    std::vector<Slot> leftSlots_, rightSlots_;
    std::vector<Ref<UIView>> leftViews_, rightViews_;
};
