// Selection from touches and from code, swipe-to-delete and the section
// index's jumps.
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITouch.h"

namespace {
// Shown when there is no delegate or the delegate gives no title of its own.
const char* const kDefaultDeleteTitle = "Delete";
}

// ---- Touches ----

bool UITableView::pointInShownHeader(CGPoint point) const {
    // Footers count as well as headers. The point must be in the table's own coordinates, since it
    // is compared with the frames of its section views.
    for (const auto& s : sections_) {
        if (s.headerShown && s.headerView && CGRectContainsPoint(s.headerView->frame(), point))
            return true;
        if (s.footerShown && s.footerView && CGRectContainsPoint(s.footerView->frame(), point))
            return true;
    }
    return false;
}

// Starts a possible tap: it remembers the row and arms the highlight timer, but selects nothing.
// touchesMoved may still drop the row, and only touchesEnded turns it into a selection.
void UITableView::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (touches.empty()) return;
    // Clears what an earlier touch may have left, so no more than one timer is pending and no old
    // row stays highlighted.
    cancelTouchSelection();
    // A touch anywhere else puts a shown delete button away, and does
    // nothing more.
    if (deleting_) {
        hideDeleteConfirmation();
        return;
    }
    if (!allowsSelection_ || isDecelerating()) return;
    const CGPoint p = touches.front()->locationInView(weakFrom(this).lock());
    // Asked before the row lookup, so a touch on a header or footer never selects a row at the
    // same point.
    if (pointInShownHeader(p)) return;
    const auto path = indexPathForRowAtPoint(p);
    if (!path) return;
    touchRow_ = path;
    // Measured with no view, as in touchesMoved. The table's own coordinates shift as it scrolls,
    // which would distort the distance the finger travelled.
    touchStart_ = touches.front()->locationInView(nullptr);
    // The timer holds the table weakly, so a pending highlight does not keep a dismissed table
    // alive.
    const Weak<UITableView> weak = weakFrom(this);
    highlightTimer_ = NSTimer::scheduledTimerWithTimeInterval(kHighlightDelay, false, [weak] {
        auto me = weak.lock();
        if (!me) return;
        // Dropped as soon as it fires, so a set highlightTimer_ means a highlight that is still to
        // come.
        me->highlightTimer_.reset();
        if (me->touchRow_) me->beginHighlight(*me->touchRow_);
    });
}

// A finger that travels is a drag, not a tap: the row it started on is
// neither highlighted nor selected (whether or not some recogniser takes
// the drag).
void UITableView::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    // No remembered row means the touch was already given up or never landed on a row.
    if (!touchRow_ || touches.empty()) return;
    const CGPoint p = touches.front()->locationInView(nullptr);
    // The distance is a straight line from the start: 3 points across and 4 down count as 5.
    if (std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) >=
        platform::uikit::kPanRecognitionDistance)
        cancelTouchSelection();
}

void UITableView::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (highlightTimer_) {
        highlightTimer_->invalidate();
        highlightTimer_.reset();
    }
    // Copied and cleared before the delegate is called, so the touch is already over when its
    // callbacks run.
    const auto row = touchRow_;
    touchRow_.reset();
    // The row is checked again because the data may have changed while the finger was down.
    if (!row || !validPath(*row)) return;
    // A quick tap lifts before the highlight was due: it lights now.
    if (highlighted_ != row) beginHighlight(*row);
    if (highlighted_ != row) return;  // shouldHighlightRow said no
    // The highlight goes before the selection starts, so the delegate hears didUnhighlight before
    // willSelect.
    setRowHighlighted(std::nullopt);
    selectFromTouch(*row);
}

void UITableView::touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    cancelTouchSelection();
}

// Ends the touch without selecting: the timer, the remembered row and the highlight all go. With
// no touch under way it changes nothing.
void UITableView::cancelTouchSelection() {
    if (highlightTimer_) {
        highlightTimer_->invalidate();
        highlightTimer_.reset();
    }
    touchRow_.reset();
    if (highlighted_) setRowHighlighted(std::nullopt);
}

// A refusal leaves highlighted_ as it was, which is how touchesEnded learns of it. A row refused
// when the timer fired is asked about again when the finger lifts.
void UITableView::beginHighlight(const NSIndexPath& path) {
    if (!validPath(path)) return;
    if (auto d = delegate())
        if (!d->shouldHighlightRowAtIndexPath(*this, path).value_or(true)) return;
    setRowHighlighted(path);
}

// Moves the highlight in two halves, old row off and then new row on; nullopt runs just the first.
// highlighted_ changes before each delegate call, so a callback sees the new state. The delegate
// is told even when the row has no cell to update.
void UITableView::setRowHighlighted(const std::optional<NSIndexPath>& path) {
    if (highlighted_ == path) return;
    auto d = delegate();
    if (const auto old = highlighted_) {
        highlighted_.reset();
        if (auto cell = cellForRowAtIndexPath(*old)) cell->setHighlighted(false, false);
        if (d) d->didUnhighlightRowAtIndexPath(*this, *old);
    }
    if (path) {
        highlighted_ = path;
        if (auto cell = cellForRowAtIndexPath(*path)) cell->setHighlighted(true, false);
        if (d) d->didHighlightRowAtIndexPath(*this, *path);
    }
}

// With row 1 selected and row 3 tapped, the delegate hears willSelect 3, willDeselect 1,
// didDeselect 1, then didSelect 3.
void UITableView::selectFromTouch(const NSIndexPath& touched) {
    // Keeps the table alive to the end of the method, as a delegate callback may release the last
    // other reference to it.
    const Ref<UIView> keep = weakFrom(this).lock();
    auto d = delegate();
    std::optional<NSIndexPath> target = touched;
    if (d) {
        // An empty outer optional keeps the touched row. An answer replaces it, either with
        // another row or with no row at all.
        if (auto answer = d->willSelectRowAtIndexPath(*this, touched)) target = *answer;
    }
    // The delegate may have redirected to a row that does not exist, so its answer is checked too.
    if (!target || !validPath(*target)) return;
    if (selected_ && selected_ != target) deselectFromTouch(*selected_);
    // Tapping the selected row again asks willSelect but sends no second didSelect.
    if (selected_ == target) return;
    selected_ = target;
    if (auto cell = cellForRowAtIndexPath(*target)) cell->setSelected(true, false);
    if (d) d->didSelectRowAtIndexPath(*this, *target);
}

void UITableView::deselectFromTouch(const NSIndexPath& path) {
    auto d = delegate();
    std::optional<NSIndexPath> target = path;
    if (d) {
        if (auto answer = d->willDeselectRowAtIndexPath(*this, path)) target = *answer;
    }
    // Goes on only if the answer names the selected row. With row 2 selected, an answer of row 4
    // or of no row makes this method return with nothing changed.
    if (!target || selected_ != target) return;
    selected_.reset();
    if (auto cell = cellForRowAtIndexPath(*target)) cell->setSelected(false, false);
    if (d) d->didDeselectRowAtIndexPath(*this, *target);
}

// ---- Selection from code ----

void UITableView::selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                                       UITableViewScrollPosition position) {
    if (PF_REQUIRE_MAIN("UITableView.selectRowAtIndexPath")) return;
    // The model is brought up to date first, so that the path is checked against current counts.
    ensureModel();
    // No path means clear the selection, and that works even while allowsSelection_ is off. Unlike
    // a tap, selecting from code sends the delegate none of the will or did selection calls.
    if (!indexPath) {
        if (selected_) deselectRowAtIndexPath(*selected_, animated);
        return;
    }
    if (!validPath(*indexPath) || !allowsSelection_) return;
    if (selected_ && selected_ != indexPath) deselectRowAtIndexPath(*selected_, animated);
    selected_ = indexPath;
    if (auto cell = cellForRowAtIndexPath(*indexPath)) cell->setSelected(true, animated);
    // Reached for a row that was already selected too, so a repeated call can be used to scroll
    // back to it.
    if (position != UITableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

// A path other than the selected one is ignored, and the delegate is not told of the change.
void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated) {
    if (PF_REQUIRE_MAIN("UITableView.deselectRowAtIndexPath")) return;
    if (selected_ != indexPath) return;
    selected_.reset();
    auto it = visible_.find(indexPath);
    if (it != visible_.end()) it->second->setSelected(false, animated);
}

// ---- Swipe to delete ----

bool UITableView::offersSwipeToDelete(const NSIndexPath& path) {
    auto ds = dataSource();
    if (!ds) return false;
    // A data source that is not an NSObject cannot be asked for the selector, so it can opt in
    // only through answersCommitEditingStyle.
    auto object = std::dynamic_pointer_cast<NSObject>(ds);
    const bool declared =
        object && object->respondsToSelector(kUITableViewCommitEditingStyleSelector);
    if (!declared && !ds->answersCommitEditingStyle()) return false;
    if (!validPath(path)) return false;
    if (!ds->canEditRowAtIndexPath(*this, path).value_or(true)) return false;
    // Delete stands unless the delegate answers otherwise; an answer of None or Insert turns the
    // swipe off for this row.
    UITableViewCellEditingStyle style = UITableViewCellEditingStyle::Delete;
    if (auto d = delegate()) style = d->editingStyleForRowAtIndexPath(*this, path).value_or(style);
    return style == UITableViewCellEditingStyle::Delete;
}

bool UITableView::keepsDragAlongFixedAxis(CGPoint point, bool sideways) {
    if (!sideways) return false;
    // Checked before the enclosing views, so a row that can be deleted wins over a sideways pager
    // around the table.
    if (const auto path = indexPathForRowAtPoint(point); path && offersSwipeToDelete(*path))
        return true;
    // An enclosing view that moves sideways (a pager of tables) takes it...
    for (auto v = superview(); v; v = v->superview())
        if (const auto s = std::dynamic_pointer_cast<UIScrollView>(v);
            s && s->scrollsHorizontally())
            return false;
    // ...else nothing would, and the touch would end as a tap that selects
    // the row the finger swept over.
    return true;
}

// Only the start and the end of the pan matter: Began records where the finger went down, and
// Ended decides whether the movement was a delete swipe.
void UITableView::handleSwipe(UIPanGestureRecognizer* pan) {
    const Ref<UIView> me = weakFrom(this).lock();
    if (pan->state() == UIGestureRecognizerState::Began) {
        const CGPoint t = pan->translationInView(me);
        const CGPoint at = pan->locationInView(me);
        // The pan begins after the finger has moved, so the translation is taken off again: a
        // finger at (180, 300) after moving (-20, 4) went down at (200, 296).
        swipeStart_ = CGPointMake(at.x - t.x, at.y - t.y);
        return;
    }
    if (pan->state() != UIGestureRecognizerState::Ended) return;
    // The sideways part must be at least twice the vertical one: 80 left and 30 down passes (60
    // against 80), while 80 left and 45 down fails (90 against 80).
    const CGPoint t = pan->translationInView(me);
    // Leftwards and mostly sideways.
    if (t.x > -kSwipeToDeleteDistance || std::fabs(t.y) * 2 > std::fabs(t.x)) return;
    // The row is the one the swipe started on, not the one under the finger when it lifts.
    const auto path = indexPathForRowAtPoint(swipeStart_);
    if (!path || !offersSwipeToDelete(*path)) return;
    showDeleteConfirmation(*path);
}

void UITableView::showDeleteConfirmation(const NSIndexPath& path) {
    // One button at a time: an earlier one is put away first, and its didEndEditing is sent before
    // the new row's willBeginEditing.
    hideDeleteConfirmation();
    auto cell = cellForRowAtIndexPath(path);
    // Returning here leaves deleting_ empty and sends no willBeginEditing, so the delegate is not
    // owed a didEndEditing.
    if (!cell) return;
    std::string title = kDefaultDeleteTitle;
    if (auto d = delegate()) {
        d->willBeginEditingRowAtIndexPath(*this, path);
        title = d->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, path).value_or(title);
    }
    // From here on the next touch on the table only puts the button away, as touchesBegan checks
    // this field.
    deleting_ = path;
    auto button = cell->showDeleteConfirmation(title);
    if (auto me = weakFrom(this).lock())
        button->addTarget(me, &UITableView::deleteButtonTapped, UIControlEvents::TouchUpInside);
}

void UITableView::hideDeleteConfirmation() {
    if (!deleting_) return;
    const NSIndexPath path = *deleting_;
    // Cleared before the delegate is called, so a callback that comes back here returns at once
    // and didEndEditing is sent once.
    deleting_.reset();
    // The row may have no visible cell by now; the delegate is still told that editing ended.
    if (auto it = visible_.find(path); it != visible_.end()) it->second->hideDeleteConfirmation();
    if (auto d = delegate()) d->didEndEditingRowAtIndexPath(*this, path);
}

void UITableView::deleteButtonTapped(UIButton*) {
    if (!deleting_) return;
    const NSIndexPath path = *deleting_;
    const Ref<UIView> keep = weakFrom(this).lock();
    // Must come before the commit: the path still names the right row here, whereas the data
    // source may remove that row and shift the others. The path was copied above because this call
    // clears deleting_. The table removes nothing itself.
    hideDeleteConfirmation();
    if (auto ds = dataSource())
        ds->commitEditingStyle(*this, UITableViewCellEditingStyle::Delete, path);
}

// ---- Section index ----

void UITableView::sectionIndexTouched(int64_t index) {
    ensureModel();
    if (index < 0 || index >= int64_t(indexTitles_.size())) return;
    int64_t section = index;
    if (auto ds = dataSource())
        section = ds->sectionForSectionIndexTitle(*this, indexTitles_[size_t(index)], index)
                      .value_or(index);
    // The data source may name a section that does not exist, and an index may have more titles
    // than the table has sections; such touches do nothing.
    if (section < 0 || section >= int64_t(sections_.size())) return;
    const Section& s = sections_[size_t(section)];
    // Puts the section's top just below the inset, within the scroll range. A top of 900 with an
    // inset of 64 gives 836, but if the largest offset is 700 the table stops at 700.
    const CGFloat y = std::clamp(s.top - adjustedContentInset().top, minimumContentOffset().y,
                                 maximumContentOffset().y);
    setContentOffset(CGPointMake(contentOffset().x, y));
}
