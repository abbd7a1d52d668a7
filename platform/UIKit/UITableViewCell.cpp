/*
 * Builds a table row from layered views and gives them their frames in one layout pass. From back
 * to front the layers are the background view, the selection view, the delete button and the
 * content view, with the separator raised to the top. Setters and lazy getters attach or detach
 * views and request layout, and layoutSubviews then works out the geometry. Changes to selection,
 * highlight or selection style go through updateSelectionBackground. An initializer must run
 * before the labels or image view are asked for, because they live inside the content view it
 * makes.
 */
#include "UIKit/UITableViewCell.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {
// Used both as the inset from the cell's edges and as the gap after the image.
constexpr CGFloat kCellMargin = 15;
constexpr CGFloat kDeleteButtonMinWidth = 74;
constexpr CGFloat kDeleteButtonPadding = 15;

UIColor cellSelectedGray() {
    return UIColor::colorWithWhite(0.85, 1);
}
}  // namespace

void UITableViewCell::initWithStyle(UITableViewCellStyle style,
                                    const std::string& reuseIdentifier) {
    // Style and identifier are stored before the base initializer runs, so code reached from it
    // already sees them. The qualified call below skips virtual dispatch, so a subclass's
    // initWithFrame is not run from here.
    style_ = style;
    reuseIdentifier_ = reuseIdentifier;
    UIView::initWithFrame(CGRectMake(0, 0, 320, 44));
    buildContent();
}

void UITableViewCell::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    buildContent();
}

void UITableViewCell::buildContent() {
    // initWithStyle reaches initWithFrame through a subclass override in
    // some cells; the content is made once.
    if (built_) return;
    built_ = true;
    setBackgroundColor(UIColor::whiteColor());
    contentView_ = alloc<UIView>();
    contentView_->initWithFrame(bounds());
    contentView_->setBackgroundColor(std::nullopt);
    contentView_->setOpaque(false);
    addSubview(contentView_);
}

void UITableViewCell::setReuseIdentifier(const std::string& identifier) {
    reuseIdentifier_ = identifier;
}

// Asking for the label creates it, so code in this class that only wants to know whether one
// exists tests textLabel_ instead. Before buildContent has run there is no parent for it and the
// result is null.
Ref<UILabel> UITableViewCell::textLabel() {
    if (!textLabel_ && contentView_) {
        textLabel_ = alloc<UILabel>();
        textLabel_->init();
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

Ref<UILabel> UITableViewCell::detailTextLabel() {
    if (style_ == UITableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_ && contentView_) {
        detailTextLabel_ = alloc<UILabel>();
        detailTextLabel_->init();
        detailTextLabel_->setFont(
            UIFont::systemFontOfSize(style_ == UITableViewCellStyle::Subtitle ? 12 : 17));
        detailTextLabel_->setTextColor(UIColor::grayColor());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

// An image view without an image takes no room: layoutSubviews skips it and the text starts at the
// left margin.
Ref<UIImageView> UITableViewCell::imageView() {
    if (!imageView_ && contentView_) {
        imageView_ = alloc<UIImageView>();
        imageView_->init();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    if (PF_REQUIRE_MAIN("UITableViewCell.setAccessoryType")) return;
    accessoryType_ = type;
}

void UITableViewCell::setAccessoryView(Ref<UIView> view) {
    // When this check returns true the setter leaves the cell unchanged; the other guarded setters
    // follow the same pattern.
    if (PF_REQUIRE_MAIN("UITableViewCell.setAccessoryView")) return;
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

// Null removes the current background. Index 0 puts a new one beneath everything, including a
// selection view that is already showing.
void UITableViewCell::setBackgroundView(Ref<UIView> view) {
    if (PF_REQUIRE_MAIN("UITableViewCell.setBackgroundView")) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

// Creates the grey default but does not attach it; updateSelectionBackground does that when the
// cell has a selection to show.
Ref<UIView> UITableViewCell::selectedBackgroundView() {
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = alloc<UIView>();
        selectedBackgroundView_->init();
        selectedBackgroundView_->setBackgroundColor(cellSelectedGray());
    }
    return selectedBackgroundView_;
}

// Passing null restores the default grey: at once if the selection is showing, since the update
// asks the getter for a view, otherwise on next use.
void UITableViewCell::setSelectedBackgroundView(Ref<UIView> view) {
    if (PF_REQUIRE_MAIN("UITableViewCell.setSelectedBackgroundView")) return;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectionBackground();
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style) {
    if (PF_REQUIRE_MAIN("UITableViewCell.setSelectionStyle")) return;
    selectionStyle_ = style;
    updateSelectionBackground();
}

// Records the cell's own preference only. The line on screen is placed from separatorLineInset_,
// which setSeparatorLine fills.
void UITableViewCell::setSeparatorInset(std::optional<UIEdgeInsets> inset) {
    if (PF_REQUIRE_MAIN("UITableViewCell.setSeparatorInset")) return;
    separatorInset_ = inset;
}

void UITableViewCell::setSelected(bool selected, bool animated) {
    if (PF_REQUIRE_MAIN("UITableViewCell.setSelected")) return;
    selected_ = selected;
    updateSelectionBackground();
}

void UITableViewCell::setHighlighted(bool highlighted, bool animated) {
    if (PF_REQUIRE_MAIN("UITableViewCell.setHighlighted")) return;
    highlighted_ = highlighted;
    if (textLabel_) textLabel_->setHighlighted(highlighted);
    updateSelectionBackground();
}

void UITableViewCell::updateSelectionBackground() {
    const bool show =
        (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyle::None;
    if (!show) {
        if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
        return;
    }
    const Ref<UIView> view = selectedBackgroundView();
    // A view that is already attached keeps its place in the stack, and layoutSubviews keeps its
    // size current.
    if (view->superview().get() == this) return;
    // Above the plain background, below the content.
    insertSubviewAtIndex(view,
                         backgroundView_ && backgroundView_->superview().get() == this ? 1 : 0);
    view->setFrame(bounds());
}

void UITableViewCell::prepareForReuse() {
    if (selected_ || highlighted_) {
        // The flags are cleared directly rather than through the virtual setters, so subclass
        // overrides of setSelected and setHighlighted do not run during reuse.
        selected_ = highlighted_ = false;
        if (textLabel_) textLabel_->setHighlighted(false);
        updateSelectionBackground();
    }
    hideDeleteConfirmation();
}

void UITableViewCell::setSeparatorLine(bool shown, UIEdgeInsets inset, const UIColor& color,
                                       CGFloat thickness) {
    if (!shown) {
        // The view is hidden, not removed, so a reused cell can show its line again without a new
        // allocation.
        if (separator_) separator_->setHidden(true);
        return;
    }
    if (!separator_) {
        separator_ = alloc<UIView>();
        separator_->init();
        addSubview(separator_);
    }
    separator_->setHidden(false);
    separator_->setBackgroundColor(color);
    separatorLineInset_ = inset;
    separatorThickness_ = thickness;
    setNeedsLayout();
}

Ref<UIButton> UITableViewCell::showDeleteConfirmation(const std::string& title) {
    // Drops an earlier button first, so a repeated call never leaves two in the cell.
    hideDeleteConfirmation();
    deleteButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    deleteButton_->setTitle(title, UIControlState::Normal);
    deleteButton_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    deleteButton_->setBackgroundColor(UIColor::systemRedColor());
    // The title must be set before this measurement. A title 30 wide needs 30 + 2 * 15 = 60 and is
    // raised to the minimum of 74; one 60 wide gives 90.
    const CGFloat width =
        std::max(kDeleteButtonMinWidth,
                 deleteButton_->intrinsicContentSize().width + 2 * kDeleteButtonPadding);
    const CGRect b = bounds();
    deleteButton_->setFrame(CGRectMake(b.size.width - width, 0, width, b.size.height));
    // Behind the content, which slides left to uncover it.
    insertSubviewBelowSubview(deleteButton_, contentView_);
    setNeedsLayout();
    // Applies the content shift before returning instead of waiting for the next layout pass.
    layoutIfNeeded();
    return deleteButton_;
}

// Does nothing when no button is showing. Otherwise the requested layout finds no button and puts
// the content back at x = 0.
void UITableViewCell::hideDeleteConfirmation() {
    if (!deleteButton_) return;
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    setNeedsLayout();
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this)
        selectedBackgroundView_->setFrame(b);
    CGFloat contentWidth = b.size.width;
    if (accessoryView_) {
        // The accessory keeps its own size and is centred vertically. In a 320 by 44 cell a 20 by
        // 20 accessory lands at x = 320 - 15 - 20 = 285, y = 12, and the content width becomes
        // 285.
        const CGSize a = accessoryView_->bounds().size;
        accessoryView_->setFrame(CGRectMake(b.size.width - kCellMargin - a.width,
                                            (b.size.height - a.height) / 2, a.width, a.height));
        contentWidth = b.size.width - kCellMargin - a.width;
    }
    CGFloat shift = 0;
    if (deleteButton_) {
        // The width is read back from the frame set in showDeleteConfirmation; only the position
        // and height follow the current bounds.
        const CGFloat w = deleteButton_->frame().size.width;
        deleteButton_->setFrame(CGRectMake(b.size.width - w, 0, w, b.size.height));
        shift = w;
    }
    // The content moves without shrinking: a button 90 wide puts it at x = -90 with the same
    // width.
    if (contentView_) contentView_->setFrame(CGRectMake(-shift, 0, contentWidth, b.size.height));

    // The Default, Subtitle and Value1 arrangements.
    CGFloat x = kCellMargin;
    const CGFloat h = b.size.height;
    if (imageView_ && imageView_->image()) {
        const CGSize s = imageView_->intrinsicContentSize();
        // Images taller than the row are scaled down in proportion, and smaller ones keep their
        // size. In a row 44 high, a 60 by 88 image becomes 30 by 44 and the text starts at 15 + 30
        // + 15 = 60. The zero height test avoids a division by zero.
        const CGFloat side = std::min<CGFloat>(s.height, h);
        const CGFloat w = s.height > 0 ? s.width * side / s.height : 0;
        imageView_->setFrame(CGRectMake(x, (h - side) / 2, w, side));
        x += w + kCellMargin;
    }
    // Measured in the content view's coordinates, so the delete shift does not affect it.
    const CGFloat right = contentWidth - kCellMargin;
    if (textLabel_) {
        const CGSize t = textLabel_->intrinsicContentSize();
        if (detailTextLabel_ && style_ == UITableViewCellStyle::Subtitle) {
            const CGSize d = detailTextLabel_->intrinsicContentSize();
            // The two labels are centred as one block: heights 20 and 15 in a row of 44 give a top
            // of 4.5, with the detail at 24.5.
            const CGFloat top = (h - t.height - d.height) / 2;
            textLabel_->setFrame(CGRectMake(x, top, right - x, t.height));
            detailTextLabel_->setFrame(CGRectMake(x, top + t.height, right - x, d.height));
        } else {
            textLabel_->setFrame(CGRectMake(x, (h - t.height) / 2, right - x, t.height));
        }
    }
    // Other styles put the detail against the right edge at its natural width: with right at 305,
    // a label 50 wide starts at 255.
    if (detailTextLabel_ && style_ != UITableViewCellStyle::Subtitle) {
        const CGSize d = detailTextLabel_->intrinsicContentSize();
        detailTextLabel_->setFrame(
            CGRectMake(right - d.width, (h - d.height) / 2, d.width, d.height));
    }
    if (separator_ && !separator_->isHidden()) {
        separator_->setFrame(
            CGRectMake(separatorLineInset_.left, h - separatorThickness_,
                       b.size.width - separatorLineInset_.left - separatorLineInset_.right,
                       separatorThickness_));
        // Subviews added after the separator would otherwise cover it, so it is raised on each
        // layout while visible.
        bringSubviewToFront(separator_);
    }
}
