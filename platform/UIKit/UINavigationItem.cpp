/*
 * Keeps the contents of a navigation bar for one controller and tells a single change handler when
 * they change. The four side setters each pack their call into a Change, which goes either
 * straight to apply or through the process-wide filter, and apply is where the left and right
 * lists are replaced. The filter lives in a slot of the current Runtime behind a mutex, while the
 * item's own fields have no lock and rely on the main-thread check in the setters.
 */
#include "UIKit/UINavigationItem.h"

#include <algorithm>
#include <mutex>

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIView.h"

// The return leaves the function that uses the macro, so it fits only functions returning void,
// and it must stand before any state is touched.
#define PF_ITEM_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
struct FilterState {
    std::mutex mutex;
    UINavigationItem::BarButtonItemsFilter filter;
};

// Returns a copy so the filter runs after the lock is released; a filter that sets an item or
// installs another filter would otherwise lock the same mutex twice.
UINavigationItem::BarButtonItemsFilter currentFilter() {
    auto& state = platform::Runtime::current().slot<FilterState>();
    std::lock_guard lock(state.mutex);
    return state.filter;
}
}  // namespace

void UINavigationItem::setBarButtonItemsFilter(BarButtonItemsFilter filter) {
    auto& state = platform::Runtime::current().slot<FilterState>();
    std::lock_guard lock(state.mutex);
    state.filter = std::move(filter);
}

// Unlike setTitle, this neither checks the thread nor calls the change handler.
void UINavigationItem::initWithTitle(std::string title) {
    title_ = std::move(title);
}

void UINavigationItem::setTitle(std::string title) {
    PF_ITEM_MUTATOR("UINavigationItem.setTitle");
    if (title == title_) return;
    title_ = std::move(title);
    notify();
}

void UINavigationItem::setTitleView(const Ref<UIView>& view) {
    PF_ITEM_MUTATOR("UINavigationItem.setTitleView");
    if (view == titleView_) return;
    if (titleView_) titleView_->removeFromSuperview();
    titleView_ = view;
    notify();
}

Ref<UIBarButtonItem> UINavigationItem::leftBarButtonItem() const {
    return left_.empty() ? nullptr : left_.front();
}

Ref<UIBarButtonItem> UINavigationItem::rightBarButtonItem() const {
    return right_.empty() ? nullptr : right_.front();
}

void UINavigationItem::setLeftBarButtonItem(const Ref<UIBarButtonItem>& item) {
    PF_ITEM_MUTATOR("UINavigationItem.setLeftBarButtonItem");
    change({Setter::LeftItem, item, std::nullopt});
}

void UINavigationItem::setLeftBarButtonItems(std::optional<Items> items) {
    PF_ITEM_MUTATOR("UINavigationItem.setLeftBarButtonItems");
    change({Setter::LeftItems, nullptr, std::move(items)});
}

void UINavigationItem::setRightBarButtonItem(const Ref<UIBarButtonItem>& item) {
    PF_ITEM_MUTATOR("UINavigationItem.setRightBarButtonItem");
    change({Setter::RightItem, item, std::nullopt});
}

void UINavigationItem::setRightBarButtonItems(std::optional<Items> items) {
    PF_ITEM_MUTATOR("UINavigationItem.setRightBarButtonItems");
    change({Setter::RightItems, nullptr, std::move(items)});
}

void UINavigationItem::change(const Change& change) {
    const auto filter = currentFilter();
    if (!filter) {
        apply(change);
        return;
    }
    // The callback holds a strong reference, so a filter may keep it and call it later. Until it
    // is called, the side stays as it was.
    const Ref<NSObject> keep = shared_from_this();
    filter(*this, change, [this, keep](const Change& c) { apply(c); });
}

// Replaces one whole side, dropping null entries. With A and B on the left, LeftItems of B, null,
// C leaves B, C: A's custom view is removed and B's stays in place. A nil item or list empties the
// side.
void UINavigationItem::apply(const Change& change) {
    Items items;
    if (change.setter == Setter::LeftItem || change.setter == Setter::RightItem) {
        if (change.item) items.push_back(change.item);
    } else if (change.items) {
        for (const auto& item : *change.items)
            if (item) items.push_back(item);
    }
    const bool left = change.setter == Setter::LeftItem || change.setter == Setter::LeftItems;
    auto& side = left ? left_ : right_;
    // Custom views of items that leave the bar leave it too.
    for (const auto& old : side)
        if (old->customView() && std::find(items.begin(), items.end(), old) == items.end())
            old->customView()->removeFromSuperview();
    side = std::move(items);
    notify();
}

void UINavigationItem::setBackBarButtonItem(const Ref<UIBarButtonItem>& item) {
    PF_ITEM_MUTATOR("UINavigationItem.setBackBarButtonItem");
    backItem_ = item;
    notify();
}

void UINavigationItem::setHidesBackButton(bool hides) {
    PF_ITEM_MUTATOR("UINavigationItem.setHidesBackButton");
    if (hides == hidesBackButton_) return;
    hidesBackButton_ = hides;
    notify();
}

void UINavigationItem::notify() {
    if (changed_) {
        // A copy: the handler may replace itself.
        const auto handler = changed_;
        handler();
    }
}
