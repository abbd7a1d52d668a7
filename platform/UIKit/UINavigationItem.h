#pragma once
// What a navigation bar shows for one controller: its title (or a title
// view), the items on each side, and what the next controller's back
// button says. The four side setters pass through one process-wide filter
// when one is installed, so an extension can rewrite every item list in
// the app (put a spacer first, say) without each screen knowing; the
// filter is handed the platform's own setter to finish with.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"

class UIBarButtonItem;
class UIView;

class UINavigationItem : public NSObject {
    PF_CLASS(UINavigationItem, NSObject)
  public:
    using Items = std::vector<Ref<UIBarButtonItem>>;

    // Which setter a change came through.
    enum class Setter { LeftItem, LeftItems, RightItem, RightItems };
    // A call of one setter: `item` for the single-item setters (nullptr is
    // nil), `items` for the array setters (empty optional is nil).
    struct Change {
        Setter setter = Setter::LeftItem;
        Ref<UIBarButtonItem> item;
        std::optional<Items> items;
    };
    // Applies a change the platform's own way, bypassing the filter.
    using Apply = std::function<void(const Change&)>;
    using BarButtonItemsFilter =
        std::function<void(UINavigationItem& item, const Change& change, const Apply& apply)>;
    // Installs (or, with nullptr, removes) the filter for the process.
    static void setBarButtonItemsFilter(BarButtonItemsFilter filter);

    UINavigationItem() = default;
    void initWithTitle(std::string title);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // Shown in place of the title when set.
    const Ref<UIView>& titleView() const { return titleView_; }
    void setTitleView(const Ref<UIView>& view);

    // The first item of each side, or nullptr.
    Ref<UIBarButtonItem> leftBarButtonItem() const;
    Ref<UIBarButtonItem> rightBarButtonItem() const;
    const Items& leftBarButtonItems() const { return left_; }
    const Items& rightBarButtonItems() const { return right_; }
    void setLeftBarButtonItem(const Ref<UIBarButtonItem>& item);
    void setLeftBarButtonItems(std::optional<Items> items);
    void setRightBarButtonItem(const Ref<UIBarButtonItem>& item);
    void setRightBarButtonItems(std::optional<Items> items);

    // What the back button says on the bar of the next controller pushed
    // over this one; without it the back button says this item's title.
    const Ref<UIBarButtonItem>& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(const Ref<UIBarButtonItem>& item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

    // Called by the bar showing the item whenever what it shows changes.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void change(const Change& change);
    void apply(const Change& change);
    void notify();

    std::string title_;
    Ref<UIView> titleView_;
    Items left_;
    Items right_;
    Ref<UIBarButtonItem> backItem_;
    bool hidesBackButton_ = false;
    std::function<void()> changed_;
};
