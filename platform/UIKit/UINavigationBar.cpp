/*
 * Builds the bar's contents from a stack of navigation items and places them by hand. A change to
 * the stack, to a watched item, to the title style or to the back arrow goes through reload, which
 * drops the views of the old top item, makes new ones and asks for layout; layoutSubviews then
 * sets their frames. The background colour takes its own path through refreshBackground and needs
 * no rebuild. initWithFrame must run first, because the colour setters use the background view it
 * creates.
 */
#include "UIKit/UINavigationBar.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIBarDefaults.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationButton.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

// Leaves the calling method when PF_REQUIRE_MAIN(op) yields true, before any state changes. The
// bare return means it fits only methods that return void.
#define PF_BAR_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

using namespace platform::uikit;

void UINavigationBar::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // The bar's colour reaches up under the status bar; the bar itself
    // stays 44 high below it.
    background_ = alloc<UIView>();
    background_->initWithFrame(CGRectZero);
    background_->setUserInteractionEnabled(false);
    addSubview(background_);
    // The bar itself gets no colour, since its own area stops below the status bar; background_
    // paints both stretches as one.
    setBackgroundColor(std::nullopt);
    refreshBackground();
}

void UINavigationBar::setBarTintColor(std::optional<UIColor> color) {
    PF_BAR_MUTATOR("UINavigationBar.setBarTintColor");
    barTintColor_ = std::move(color);
    refreshBackground();
}

void UINavigationBar::setTranslucent(bool translucent) {
    PF_BAR_MUTATOR("UINavigationBar.setTranslucent");
    // An unchanged value stops here and spares the parent a layout pass.
    if (translucent == translucent_) return;
    translucent_ = translucent;
    refreshBackground();
    // The controller's content moves with it.
    if (auto parent = superview()) parent->setNeedsLayout();
}

// The title label reads these attributes only while reload creates it, so a new style needs a
// rebuild.
void UINavigationBar::setTitleTextAttributes(NSAttributes attributes) {
    PF_BAR_MUTATOR("UINavigationBar.setTitleTextAttributes");
    titleTextAttributes_ = std::move(attributes);
    reload();
}

void UINavigationBar::setBackIndicatorImage(Ref<const UIImage> image) {
    PF_BAR_MUTATOR("UINavigationBar.setBackIndicatorImage");
    backIndicatorImage_ = std::move(image);
    reload();
}

void UINavigationBar::refreshBackground() {
    UIColor color = barTintColor_.value_or(defaultBarColor());
    // The colour's own alpha stays in as a factor: a tint with alpha 0.5 ends at half of
    // kTranslucentBarAlpha.
    if (translucent_) color = color.colorWithAlphaComponent(color.alpha() * kTranslucentBarAlpha);
    background_->setBackgroundColor(color);
    background_->setOpaque(!translucent_);
}

// ---- Items ----

void UINavigationBar::setItems(std::vector<Ref<UINavigationItem>> items, bool) {
    PF_BAR_MUTATOR("UINavigationBar.setItems");
    // Items that leave the stack lose their handler, so later changes to them no longer rebuild
    // this bar. This has to happen before items_ is overwritten, while the old list is still there
    // to compare.
    for (const auto& old : items_)
        if (std::find(items.begin(), items.end(), old) == items.end())
            old->setChangeHandler(nullptr);
    // Null entries go first, because watch and the code behind reload dereference the items.
    std::erase(items, nullptr);
    items_ = std::move(items);
    for (const auto& item : items_) watch(item);
    reload();
}

void UINavigationBar::pushNavigationItem(const Ref<UINavigationItem>& item, bool animated) {
    if (!item) return;
    // The edit is made on a copy, because setItems finds the items that left by comparing the new
    // list with items_.
    auto items = items_;
    items.push_back(item);
    setItems(std::move(items), animated);
}

// With [A, B] this returns B and leaves [A]. The last item can be popped too, which leaves the bar
// with no title or buttons; an empty stack gives nullptr.
Ref<UINavigationItem> UINavigationBar::popNavigationItem(bool animated) {
    if (items_.empty()) return nullptr;
    auto items = items_;
    auto top = items.back();
    items.pop_back();
    setItems(std::move(items), animated);
    return top;
}

Ref<UINavigationItem> UINavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

Ref<UINavigationItem> UINavigationBar::backItem() const {
    // The size is unsigned, so the check must come before the subtraction, which would wrap for a
    // shorter stack. For [A, B, C] the result is B.
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

// A change to an item below the top also rebuilds the bar, since that item may supply the back
// title. The bar owns the item and the item keeps the handler, so a strong reference here would
// form a cycle.
void UINavigationBar::watch(const Ref<UINavigationItem>& item) {
    Weak<UINavigationBar> weak = std::static_pointer_cast<UINavigationBar>(shared_from_this());
    item->setChangeHandler([weak] {
        if (auto bar = weak.lock()) bar->reload();
    });
}

// Gives nullptr for a space and the custom view itself where there is one; other items get a new
// button on each reload.
Ref<UIView> UINavigationBar::viewFor(const Ref<UIBarButtonItem>& item) {
    if (item->isSpace()) return nullptr;
    if (item->customView()) return item->customView();
    auto button = alloc<UINavigationButton>();
    button->initWithFrame(CGRectZero);
    button->setItem(item);
    Weak<UINavigationBar> weak = std::static_pointer_cast<UINavigationBar>(shared_from_this());
    item->setChangeHandler([weak] {
        if (auto bar = weak.lock()) bar->reload();
    });
    return button;
}

// Old views come off before new ones go on, because a title view or custom view can be the same
// object in both rounds. The slots must still be filled while their views are removed.
void UINavigationBar::reload() {
    for (const auto& slot : leftSlots_)
        if (slot.view) slot.view->removeFromSuperview();
    for (const auto& slot : rightSlots_)
        if (slot.view) slot.view->removeFromSuperview();
    leftSlots_.clear();
    rightSlots_.clear();
    leftViews_.clear();
    rightViews_.clear();
    if (titleLabel_) titleLabel_->removeFromSuperview();
    if (titleView_) titleView_->removeFromSuperview();
    if (backButton_) backButton_->removeFromSuperview();
    titleLabel_ = nullptr;
    titleView_ = nullptr;
    backButton_ = nullptr;

    const auto top = topItem();
    if (top) {
        if (top->titleView()) {
            titleView_ = top->titleView();
            addSubview(titleView_);
        } else {
            titleLabel_ = alloc<UILabel>();
            titleLabel_->initWithFrame(CGRectZero);
            titleLabel_->setFont(UIFont::boldSystemFontOfSize(kBarTitleFontSize));
            // The pointer form of any_cast yields null for a value of another type, so a mistyped
            // font or colour leaves the label's default in place.
            if (auto it = titleTextAttributes_.find(NSFontAttributeName);
                it != titleTextAttributes_.end())
                if (auto font = std::any_cast<UIFont>(&it->second)) titleLabel_->setFont(*font);
            if (auto it = titleTextAttributes_.find(NSForegroundColorAttributeName);
                it != titleTextAttributes_.end())
                if (auto color = std::any_cast<UIColor>(&it->second))
                    titleLabel_->setTextColor(*color);
            titleLabel_->setTextAlignment(NSTextAlignment::Center);
            titleLabel_->setText(top->title());
            addSubview(titleLabel_);
        }
        const auto below = backItem();
        // Left items take the back button's place: it shows only when there are none, an item lies
        // below and the top item does not hide it.
        if (below && !top->hidesBackButton() && top->leftBarButtonItems().empty()) {
            const auto& back = below->backBarButtonItem();
            backButton_ = alloc<UINavigationButton>();
            backButton_->initWithFrame(CGRectZero);
            Weak<UINavigationBar> weak =
                std::static_pointer_cast<UINavigationBar>(shared_from_this());
            backButton_->setBackIndicator(backIndicatorImage_);
            backButton_->setBackTitle(back ? back->title() : below->title(), [weak] {
                auto bar = weak.lock();
                if (bar && bar->backHandler_) {
                    // The copy keeps the handler alive through the call, which may pop an item and
                    // so rebuild the bar, or replace backHandler_.
                    const auto handler = bar->backHandler_;
                    handler();
                }
            });
            addSubview(backButton_);
            // The colours set by setBackTitle were worked out before the button had a superview;
            // now that it is in the bar, they are taken again from the tint it inherits there. The
            // item buttons below need the same.
            backButton_->tintColorDidChange();
        }
        for (const auto& item : top->leftBarButtonItems()) {
            // A slot is kept even for a space, whose view is null, so that layout meets the items
            // in order; leftViews_ holds only real views.
            leftSlots_.push_back({item, viewFor(item)});
            if (auto v = leftSlots_.back().view) leftViews_.push_back(v);
        }
        for (const auto& item : top->rightBarButtonItems()) {
            rightSlots_.push_back({item, viewFor(item)});
            if (auto v = rightSlots_.back().view) rightViews_.push_back(v);
        }
        for (const auto& v : leftViews_) {
            addSubview(v);
            if (auto b = std::dynamic_pointer_cast<UINavigationButton>(v)) b->tintColorDidChange();
        }
        for (const auto& v : rightViews_) {
            addSubview(v);
            if (auto b = std::dynamic_pointer_cast<UINavigationButton>(v)) b->tintColorDidChange();
        }
    }
    setNeedsLayout();
}

CGSize UINavigationBar::sizeThatFits(CGSize size) const {
    return CGSizeMake(size.width, kNavigationBarHeight);
}

namespace {
// The size a bar item's view takes: its own frame for a custom view, what
// it fits for the bar's buttons; at most the bar's height.
CGSize itemSize(const Ref<UIView>& view, const Ref<UIBarButtonItem>& item) {
    CGSize s = item->customView() ? view->frame().size
                                  : view->sizeThatFits(CGSizeMake(0, kNavigationBarHeight));
    // A width set on the item replaces the fitted one, except for a custom view, whose own frame
    // decides.
    if (!item->customView() && item->width() > 0) s.width = item->width();
    s.height = std::min(s.height, kNavigationBarHeight);
    return s;
}
}  // namespace

void UINavigationBar::layoutSubviews() {
    const CGRect b = bounds();
    const CGFloat statusBar = platform::currentScreenPreset().statusBarHeight;
    // With a 20-point status bar, a bar 44 high gets a background that starts at -20 and is 64
    // high.
    background_->setFrame(CGRectMake(0, -statusBar, b.size.width, b.size.height + statusBar));

    CGFloat left = kBarItemEdgeMargin;
    if (backButton_) {
        // The chevron sits closer to the edge than a title item.
        left = kBarItemSpacing;
        const CGSize s = backButton_->sizeThatFits(b.size);
        backButton_->setFrame(CGRectMake(left, (b.size.height - s.height) / 2, s.width, s.height));
        left += s.width + kBarItemSpacing;
    }
    for (const auto& slot : leftSlots_) {
        if (!slot.view) {
            // A fixed space shifts the edge by its width alone, without kBarItemSpacing; other
            // kinds of space take no room.
            if (slot.item->systemItem() == UIBarButtonSystemItem::FixedSpace)
                left += slot.item->width();
            continue;
        }
        const CGSize s = itemSize(slot.view, slot.item);
        slot.view->setFrame(CGRectMake(left, (b.size.height - s.height) / 2, s.width, s.height));
        left += s.width + kBarItemSpacing;
    }
    // The right side runs inwards from the edge, so each width is subtracted before the frame is
    // set, and the first item ends up outermost.
    CGFloat right = b.size.width - kBarItemEdgeMargin;
    for (const auto& slot : rightSlots_) {
        if (!slot.view) {
            if (slot.item->systemItem() == UIBarButtonSystemItem::FixedSpace)
                right -= slot.item->width();
            continue;
        }
        const CGSize s = itemSize(slot.view, slot.item);
        right -= s.width;
        slot.view->setFrame(CGRectMake(right, (b.size.height - s.height) / 2, s.width, s.height));
        right -= kBarItemSpacing;
    }

    // The title is centred on the bar, narrowed to stay clear of the items.
    const CGFloat mid = b.size.width / 2;
    // On a bar 320 wide, mid is 160; with left at 100 and right at 290, half is min(60, 130) = 60,
    // so the title may be 120 wide and spans 100 to 220. When items reach past the middle, the
    // result is held at 0.
    const CGFloat half = std::max<CGFloat>(0, std::min(mid - left, right - mid));
    if (titleView_) {
        // A title view keeps its own size, limited by the bar's bounds rather than by half.
        CGSize s = titleView_->frame().size;
        s.width = std::min(s.width, b.size.width);
        s.height = std::min(s.height, b.size.height);
        titleView_->setFrame(
            CGRectMake(mid - s.width / 2, (b.size.height - s.height) / 2, s.width, s.height));
    } else if (titleLabel_) {
        const CGSize s = titleLabel_->intrinsicContentSize();
        const CGFloat w = std::min(s.width, 2 * half);
        titleLabel_->setFrame(CGRectMake(mid - w / 2, (b.size.height - s.height) / 2, w, s.height));
    }
}
