/*
 * Builds a section header or footer from an optional background view, a content view and a label
 * made on first request. Both initializers end in buildContent, which makes the content view once,
 * and changes to the views request a layout that layoutSubviews carries out. The label needs that
 * content view, so an initializer has to run first.
 */
#include "UIKit/UITableViewHeaderFooterView.h"

#include "Core/MainThreadChecker.h"
#include "UIKit/UILabel.h"

namespace {
constexpr CGFloat kHeaderTextMargin = 15;
}

void UITableViewHeaderFooterView::initWithReuseIdentifier(const std::string& reuseIdentifier) {
    reuseIdentifier_ = reuseIdentifier;
    // This call is virtual, so a subclass's initWithFrame runs too, with the identifier already
    // stored.
    initWithFrame(CGRectMake(0, 0, 320, 28));
}

void UITableViewHeaderFooterView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    buildContent();
}

void UITableViewHeaderFooterView::buildContent() {
    // A second initWithFrame changes the frame but keeps the existing content view and label.
    if (built_) return;
    built_ = true;
    // Sticky headers sit over rows, so they must not let them show through.
    setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    contentView_ = alloc<UIView>();
    contentView_->initWithFrame(bounds());
    contentView_->setOpaque(false);
    addSubview(contentView_);
}

Ref<UILabel> UITableViewHeaderFooterView::textLabel() {
    if (!textLabel_ && contentView_) {
        textLabel_ = alloc<UILabel>();
        textLabel_->init();
        textLabel_->setFont(UIFont::systemFontOfSize(14));
        textLabel_->setTextColor(UIColor::darkGrayColor());
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

void UITableViewHeaderFooterView::setBackgroundView(Ref<UIView> view) {
    if (PF_REQUIRE_MAIN("UITableViewHeaderFooterView.setBackgroundView")) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 keeps the background behind the content view; null just removes the old one.
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

void UITableViewHeaderFooterView::layoutSubviews() {
    const CGRect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    if (contentView_) contentView_->setFrame(b);
    if (textLabel_) {
        const CGSize t = textLabel_->intrinsicContentSize();
        // The label spans the width between the margins and is centred vertically: in 320 by 28,
        // text 17 high gets y = 5.5 and width 290.
        textLabel_->setFrame(CGRectMake(kHeaderTextMargin, (b.size.height - t.height) / 2,
                                        b.size.width - 2 * kHeaderTextMargin, t.height));
    }
}
