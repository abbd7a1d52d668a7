/*
 * Stores what a bar item shows and tells the bar showing it when that changes. The init methods
 * write the fields silently, so a change handler has to be set before a later setter call for the
 * bar to hear of it. Setters check the thread, store the value, then call the handler. A tap
 * arrives through sendAction, which reaches the target only while something else keeps it alive.
 */
#include "UIKit/UIBarButtonItem.h"

#include "Core/MainThreadChecker.h"
#include "UIKit/UIView.h"

// Contains a bare return, so it fits only void methods and has to come before the first write:
// when the check yields true, nothing is stored and no handler runs.
#define PF_ITEM_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

void UIBarButtonItem::initWithTitle(std::string title, UIBarButtonItemStyle style) {
    title_ = std::move(title);
    style_ = style;
}

void UIBarButtonItem::initWithImage(UIImageRef image, UIBarButtonItemStyle style) {
    image_ = std::move(image);
    style_ = style;
}

void UIBarButtonItem::initWithCustomView(const Ref<UIView>& view) {
    customView_ = view;
}

// Done and Save also switch the style to Done; the other items keep the style they had, Plain on a
// fresh item.
void UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem item) {
    systemItem_ = item;
    // The text items read as their word; the spaces show nothing.
    switch (item) {
        case UIBarButtonSystemItem::Done:
            title_ = "Done";
            style_ = UIBarButtonItemStyle::Done;
            break;
        case UIBarButtonSystemItem::Cancel:
            title_ = "Cancel";
            break;
        case UIBarButtonSystemItem::Edit:
            title_ = "Edit";
            break;
        case UIBarButtonSystemItem::Save:
            title_ = "Save";
            style_ = UIBarButtonItemStyle::Done;
            break;
        case UIBarButtonSystemItem::Add:
            title_ = "+";
            break;
        case UIBarButtonSystemItem::FlexibleSpace:
        case UIBarButtonSystemItem::FixedSpace:
            break;
    }
}

void UIBarButtonItem::sendAction() {
    if (!enabled_ || !action_) return;
    // The action may drop the last other reference to the item, so this one keeps it alive until
    // the call returns.
    const Ref<NSObject> keep = shared_from_this();
    // The lock holds the target for the whole call. A target that has died clears the action, so
    // later taps stop at the first check.
    if (auto target = action_->target.lock())
        action_->call(*target, *this);
    else
        action_.reset();
}

void UIBarButtonItem::setTitle(std::string title) {
    PF_ITEM_MUTATOR("UIBarButtonItem.setTitle");
    title_ = std::move(title);
    notify();
}

void UIBarButtonItem::setImage(UIImageRef image) {
    PF_ITEM_MUTATOR("UIBarButtonItem.setImage");
    image_ = std::move(image);
    notify();
}

void UIBarButtonItem::setCustomView(const Ref<UIView>& view) {
    PF_ITEM_MUTATOR("UIBarButtonItem.setCustomView");
    // Passing the same view again leaves it where it is. The new view is not added anywhere here;
    // that is left to the handler.
    if (customView_ && customView_ != view) customView_->removeFromSuperview();
    customView_ = view;
    notify();
}

void UIBarButtonItem::setEnabled(bool enabled) {
    PF_ITEM_MUTATOR("UIBarButtonItem.setEnabled");
    enabled_ = enabled;
    notify();
}

void UIBarButtonItem::setTintColor(std::optional<UIColor> color) {
    PF_ITEM_MUTATOR("UIBarButtonItem.setTintColor");
    tintColor_ = std::move(color);
    notify();
}

void UIBarButtonItem::setWidth(CGFloat width) {
    PF_ITEM_MUTATOR("UIBarButtonItem.setWidth");
    width_ = width;
    notify();
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    PF_ITEM_MUTATOR("UIBarButtonItem.setStyle");
    style_ = style;
    notify();
}

void UIBarButtonItem::notify() {
    if (changed_) {
        // Runs a copy, since the handler may replace changed_ and would otherwise destroy the
        // function being executed.
        const auto handler = changed_;
        handler();
    }
}
