/*
 * Keeps a cell's layers in order and its selection looks in step. initWithFrame adds the content
 * view first, and background views are later inserted below it by index, so content stays on top.
 * The selected and highlighted flags feed one result, whether the selected background is hidden,
 * so a change to either flag or to that view ends in updateSelectedBackground.
 */
#include "UIKit/UICollectionViewCell.h"

#include "Core/MainThreadChecker.h"

// The return is part of the macro: when the main-thread check yields true, the setter ends before
// it changes any state.
#define PF_CELL_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
constexpr UIViewAutoresizing kFill =
    UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
}

void UICollectionViewCell::initWithFrame(CGRect frame) {
    UICollectionReusableView::initWithFrame(frame);
    contentView_ = alloc<UIView>();
    contentView_->initWithFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
    contentView_->setAutoresizingMask(kFill);
    contentView_->setBackgroundColor(std::nullopt);
    addSubview(contentView_);
}

void UICollectionViewCell::setSelected(bool selected) {
    PF_CELL_MUTATOR("UICollectionViewCell.setSelected");
    selected_ = selected;
    updateSelectedBackground();
}

void UICollectionViewCell::setHighlighted(bool highlighted) {
    PF_CELL_MUTATOR("UICollectionViewCell.setHighlighted");
    highlighted_ = highlighted;
    updateSelectedBackground();
}

void UICollectionViewCell::setBackgroundView(const Ref<UIView>& view) {
    PF_CELL_MUTATOR("UICollectionViewCell.setBackgroundView");
    if (backgroundView_ == view) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    placeBackground(view, 0);
}

void UICollectionViewCell::setSelectedBackgroundView(const Ref<UIView>& view) {
    PF_CELL_MUTATOR("UICollectionViewCell.setSelectedBackgroundView");
    if (selectedBackgroundView_ == view) return;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = view;
    // With a background view at index 0 this one goes to 1, above it but under the content;
    // without one it takes 0.
    placeBackground(view, backgroundView_ ? 1 : 0);
    updateSelectedBackground();
}

void UICollectionViewCell::prepareForReuse() {
    UICollectionReusableView::prepareForReuse();
    // Writes the flags directly, so a subclass's setSelected and setHighlighted overrides do not
    // run on reuse.
    selected_ = false;
    highlighted_ = false;
    updateSelectedBackground();
}

void UICollectionViewCell::placeBackground(const Ref<UIView>& view, size_t index) {
    if (!view) return;
    view->setFrame(bounds());
    view->setAutoresizingMask(kFill);
    insertSubviewAtIndex(view, index);
}

void UICollectionViewCell::updateSelectedBackground() {
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}
