/*
 * Stores what a tab displays and tells the bar showing it when that changes. Setters store first
 * and then call notify, so the handler reads the new value; the title and the badge text skip the
 * call when nothing changed.
 */
#include "UIKit/UITabBarItem.h"

#include "Core/MainThreadChecker.h"

#define PF_ITEM_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

// Sends no notice, unlike the setters.
void UITabBarItem::initWithTitle(std::string title, UIImageRef image, UIImageRef selectedImage) {
    title_ = std::move(title);
    image_ = std::move(image);
    selectedImage_ = std::move(selectedImage);
}

void UITabBarItem::setTitle(std::string title) {
    PF_ITEM_MUTATOR("UITabBarItem.setTitle");
    if (title == title_) return;
    title_ = std::move(title);
    notify();
}

void UITabBarItem::setImage(UIImageRef image) {
    PF_ITEM_MUTATOR("UITabBarItem.setImage");
    image_ = std::move(image);
    notify();
}

void UITabBarItem::setSelectedImage(UIImageRef image) {
    PF_ITEM_MUTATOR("UITabBarItem.setSelectedImage");
    selectedImage_ = std::move(image);
    notify();
}

void UITabBarItem::setBadgeValue(std::optional<std::string> value) {
    PF_ITEM_MUTATOR("UITabBarItem.setBadgeValue");
    if (value == badgeValue_) return;
    badgeValue_ = std::move(value);
    notify();
}

void UITabBarItem::setBadgeColor(std::optional<UIColor> color) {
    PF_ITEM_MUTATOR("UITabBarItem.setBadgeColor");
    badgeColor_ = std::move(color);
    notify();
}

void UITabBarItem::setEnabled(bool enabled) {
    PF_ITEM_MUTATOR("UITabBarItem.setEnabled");
    enabled_ = enabled;
    notify();
}

void UITabBarItem::setTitleTextAttributes(NSAttributes attributes, UIControlState state) {
    PF_ITEM_MUTATOR("UITabBarItem.setTitleTextAttributes");
    // Replaces the whole set for that state; nothing is merged with the attributes stored before.
    titleAttributes_[state] = std::move(attributes);
    notify();
}

NSAttributes UITabBarItem::titleTextAttributesForState(UIControlState state) const {
    if (auto it = titleAttributes_.find(state); it != titleAttributes_.end()) return it->second;
    return {};
}

void UITabBarItem::notify() {
    if (changed_) {
        // Runs a copy, so a handler that installs another one meanwhile does not destroy the
        // function being run.
        const auto handler = changed_;
        handler();
    }
}
