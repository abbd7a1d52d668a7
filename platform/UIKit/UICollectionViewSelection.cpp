// Selection, taps and scrolling to items of UICollectionView.
#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UITouch.h"

// Ends the calling method when the main-thread check yields true, so it must come before the first
// change of state.
#define PF_COLLECTION_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

// Does not clear what is already selected. touchesBegan consults this flag; selectItemAtIndexPath
// does not, so code can still select while taps are off.
void UICollectionView::setAllowsSelection(bool allows) {
    PF_COLLECTION_MUTATOR("UICollectionView.setAllowsSelection");
    allowsSelection_ = allows;
}

// Turning this off leaves several selected items as they are; the next selection deselects the
// others.
void UICollectionView::setAllowsMultipleSelection(bool allows) {
    PF_COLLECTION_MUTATOR("UICollectionView.setAllowsMultipleSelection");
    allowsMultipleSelection_ = allows;
}

std::vector<NSIndexPath> UICollectionView::indexPathsForSelectedItems() const {
    return {selected_.begin(), selected_.end()};
}

// The one place here that changes selected_, keeping the set and the cell in agreement. An item
// without a cell at the moment is still recorded in the set. The delegate is not told; that is
// left to tapItem.
void UICollectionView::setSelectedState(const NSIndexPath& indexPath, bool selected) {
    if (selected)
        selected_.insert(indexPath);
    else
        selected_.erase(indexPath);
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(selected);
}

// Selection from code: unlike tapItem it sends the delegate nothing. An invalid path is ignored
// before anything changes, and no path at all clears the whole selection.
void UICollectionView::selectItemAtIndexPath(const std::optional<NSIndexPath>& indexPath,
                                             bool animated,
                                             UICollectionViewScrollPosition scrollPosition) {
    PF_COLLECTION_MUTATOR("UICollectionView.selectItemAtIndexPath");
    if (indexPath && !isValid(*indexPath)) return;
    if (!indexPath || !allowsMultipleSelection_) {
        // Iterates a copy, because setSelectedState erases from selected_ and would invalidate the
        // iterator in use.
        const auto previous = selected_;
        for (const auto& path : previous)
            if (!indexPath || path != *indexPath) setSelectedState(path, false);
    }
    if (!indexPath) return;
    setSelectedState(*indexPath, true);
    if (scrollPosition != UICollectionViewScrollPosition::None)
        scrollToItemAtIndexPath(*indexPath, scrollPosition, animated);
}

void UICollectionView::deselectItemAtIndexPath(const NSIndexPath& indexPath, bool animated) {
    PF_COLLECTION_MUTATOR("UICollectionView.deselectItemAtIndexPath");
    setSelectedState(indexPath, false);
}

// Selection from a finished touch, with delegate messages. In multiple mode a tap on a selected
// item deselects it and ends there. In single mode, tapping the selected item again keeps it
// selected and still sends didSelectItemAtIndexPath.
void UICollectionView::tapItem(const NSIndexPath& indexPath) {
    // The delegate may drop the last reference to this view.
    const Ref<NSObject> keep = shared_from_this();
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        setSelectedState(indexPath, false);
        if (auto d = delegate()) d->didDeselectItemAtIndexPath(*this, indexPath);
        return;
    }
    // Asked before the old selection is touched, so a refusal leaves everything as it was.
    if (auto d = delegate(); d && d->shouldSelectItemAtIndexPath(*this, indexPath) == false) return;
    if (!allowsMultipleSelection_) {
        // A copy is needed for the erasing in setSelectedState, and also because the delegate may
        // change the selection from its callback. The delegate is fetched again for each message,
        // as a callback may replace it too.
        const auto previous = selected_;
        for (const auto& path : previous) {
            if (path == indexPath) continue;
            setSelectedState(path, false);
            if (auto d = delegate()) d->didDeselectItemAtIndexPath(*this, path);
        }
    }
    setSelectedState(indexPath, true);
    if (auto d = delegate()) d->didSelectItemAtIndexPath(*this, indexPath);
}

// ---- Scrolling to an item ----

CGPoint UICollectionView::offsetForItem(CGRect frame,
                                        UICollectionViewScrollPosition position) const {
    using P = UICollectionViewScrollPosition;
    // Turns an item's frame into a content offset, one axis at a time. If several flags of an axis
    // are set, the first one tested wins.
    const UIEdgeInsets in = adjustedContentInset();
    const CGSize size = bounds().size;
    const CGPoint low = minimumContentOffset();
    const CGPoint high = maximumContentOffset();
    CGPoint offset = contentOffset();
    // The visible part between the insets is where the item is placed.
    const CGFloat width = size.width - in.left - in.right;
    const CGFloat height = size.height - in.top - in.bottom;
    bool x = true;
    if (hasPosition(position, P::Left))
        offset.x = CGRectGetMinX(frame) - in.left;
    else if (hasPosition(position, P::CenteredHorizontally))
        offset.x = CGRectGetMidX(frame) - in.left - width / 2;
    else if (hasPosition(position, P::Right))
        offset.x = CGRectGetMaxX(frame) - in.left - width;
    else
        x = false;
    // For a height of 600 with insets of 50 above and below, the free height is 500. An item from
    // 1000 to 1100 then gets offset 950 for Top, 750 for CenteredVertically and 550 for Bottom.
    bool y = true;
    if (hasPosition(position, P::Top))
        offset.y = CGRectGetMinY(frame) - in.top;
    else if (hasPosition(position, P::CenteredVertically))
        offset.y = CGRectGetMidY(frame) - in.top - height / 2;
    else if (hasPosition(position, P::Bottom))
        offset.y = CGRectGetMaxY(frame) - in.top - height;
    else
        y = false;
    // An axis without a position flag keeps its current offset unclamped. The inner max is needed
    // because std::clamp is undefined when its upper bound is below its lower one.
    if (x) offset.x = std::clamp(offset.x, low.x, std::max(low.x, high.x));
    if (y) offset.y = std::clamp(offset.y, low.y, std::max(low.y, high.y));
    return offset;
}

void UICollectionView::scrollToItemAtIndexPath(const NSIndexPath& indexPath,
                                               UICollectionViewScrollPosition position,
                                               bool animated) {
    PF_COLLECTION_MUTATOR("UICollectionView.scrollToItemAtIndexPath");
    // Without attributes the layout does not place this item, so there is nowhere to scroll.
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes) return;
    if (position == UICollectionViewScrollPosition::None) {
        scrollRectToVisible(attributes->frame(), animated);
        return;
    }
    setContentOffset(offsetForItem(attributes->frame(), position), animated);
}

// ---- Touches ----

void UICollectionView::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    // Drops a highlight left from an earlier touch before touched_ is overwritten, as its path is
    // needed to find that cell.
    endHighlight();
    if (!allowsSelection_ || touches.empty()) return;
    const auto self = std::static_pointer_cast<UIView>(shared_from_this());
    // Only the first touch counts. A point on no item leaves touched_ empty, which makes the later
    // touch methods do nothing.
    touched_ = indexPathForItemAtPoint(touches.front()->locationInView(self));
    if (!touched_) return;
    if (auto cell = cellForItemAtIndexPath(*touched_)) cell->setHighlighted(true);
}

void UICollectionView::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    if (!touched_ || touches.empty()) return;
    // Sliding off the item gives the tap up.
    const auto self = std::static_pointer_cast<UIView>(shared_from_this());
    // A point on no item also differs from touched_. Once given up, the tap does not come back
    // when the finger returns, since touched_ is empty by then.
    if (indexPathForItemAtPoint(touches.front()->locationInView(self)) != touched_) endHighlight();
}

void UICollectionView::touchesEnded(const std::vector<Ref<UITouch>>&, UIEvent*) {
    if (!touched_) return;
    // Copied because endHighlight resets touched_. The path is checked again before the tap, since
    // the items may have changed while the finger was down.
    const NSIndexPath path = *touched_;
    endHighlight();
    if (isValid(path)) tapItem(path);
}

void UICollectionView::touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) {
    endHighlight();
}

// Harmless when nothing is touched. The cell is looked up before the reset, which discards its
// path.
void UICollectionView::endHighlight() {
    if (touched_)
        if (auto cell = cellForItemAtIndexPath(*touched_)) cell->setHighlighted(false);
    touched_.reset();
}
