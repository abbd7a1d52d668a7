/*
 * Puts a spacer in front of bar button items by filtering the navigation item's setters.
 * installBarItemSpacing registers a load hook, the hook installs spaceItems, and spaceItems then
 * receives each change and decides what reaches the platform through `apply`. Before system
 * version 7 changes pass through untouched.
 */
#include "Vessa/Extension/Category/UINavigationItemSpacing.h"

#include <mutex>

#include "Core/LoadHooks.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationItem.h"

namespace vsa {

namespace {

using Change = UINavigationItem::Change;
using Setter = UINavigationItem::Setter;

// Compares dotted version strings numerically, component by component.
int compareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    // A string that has run out counts as 0, so "7" equals "7.0". "10.3" against "7" is decided by
    // 10 > 7, where a plain text comparison would put "10.3" first.
    while (i < a.size() || j < b.size()) {
        long x = 0, y = 0;
        while (i < a.size() && a[i] != '.') {
            if (a[i] >= '0' && a[i] <= '9') x = x * 10 + (a[i] - '0');
            ++i;
        }
        while (j < b.size() && b[j] != '.') {
            if (b[j] >= '0' && b[j] <= '9') y = y * 10 + (b[j] - '0');
            ++j;
        }
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    return 0;
}

void spaceItems(UINavigationItem&, const Change& change, const UINavigationItem::Apply& apply) {
    const bool modern = isIOS7();
    const bool single = change.setter == Setter::LeftItem || change.setter == Setter::RightItem;
    const bool left = change.setter == Setter::LeftItem || change.setter == Setter::LeftItems;
    const Setter arraySetter = left ? Setter::LeftItems : Setter::RightItems;
    if (single) {
        // A single-item setter has no room for a spacer, so the item goes out as a list of two.
        if (modern && change.item) {
            // Straight to the platform's array setter, so no second spacer
            // is put in front.
            apply({arraySetter, nullptr, UINavigationItem::Items{barItemSpacer(), change.item}});
            return;
        }
        // Here the item is null. An earlier single item was stored as a list with its spacer, so
        // that list is cleared first.
        if (modern) apply({arraySetter, nullptr, std::nullopt});
        apply(change);
        return;
    }
    // An empty or absent list passes unchanged, so clearing a side leaves no lone spacer behind.
    if (modern && change.items && !change.items->empty()) {
        UINavigationItem::Items items{barItemSpacer()};
        items.insert(items.end(), change.items->begin(), change.items->end());
        apply({arraySetter, nullptr, std::move(items)});
        return;
    }
    apply(change);
}

}  // namespace

bool isIOS7(const std::string& version) {
    return compareVersions(version, "7") >= 0;
}

bool isIOS7() {
    return isIOS7(UIDevice::currentDevice()->systemVersion());
}

Ref<UIBarButtonItem> barItemSpacer() {
    auto spacer = alloc<UIBarButtonItem>();
    spacer->initWithBarButtonSystemItem(UIBarButtonSystemItem::FixedSpace);
    spacer->setWidth(kBarItemSpacerWidth);
    return spacer;
}

void installBarItemSpacingFilter() {
    UINavigationItem::setBarButtonItemsFilter(&spaceItems);
}

void installBarItemSpacing() {
    static std::once_flag once;
    std::call_once(
        once, [] { platform::addLoadHook("bar-item spacer", 10, &installBarItemSpacingFilter); });
}

}  // namespace vsa
