/*
 * Keeps the cells on screen matched to the items the layout places inside the bounds. Changes to
 * data, layout or offset mark state as stale and request a layout pass. That pass runs from
 * layoutSubviews into updateVisibleCells, which refreshes the counts, then the layout, and then
 * compares the wanted items with visible_. Cells that leave go into pool_ under their reuse
 * identifier, and dequeuing takes them out again. A layout has to be installed before the other
 * calls, and an identifier registered before it is dequeued.
 */
#include "UIKit/UICollectionView.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "Dispatch/Dispatch.h"
#include "UIKit/UINib.h"

// Returns from the enclosing method when the check yields true, so it fits only methods returning
// void. Dequeuing spells the check out because it has to return nullptr.
#define PF_COLLECTION_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

// ---- Set-up ----

void UICollectionView::initWithFrame(CGRect frame, const Ref<UICollectionViewLayout>& layout) {
    UIScrollView::initWithFrame(frame);
    // A null layout is replaced here because setCollectionViewLayout ignores null, which would
    // leave layout_ empty for the methods that use it directly.
    setCollectionViewLayout(layout ? layout : alloc<UICollectionViewLayout>());
}

void UICollectionView::initWithFrame(CGRect frame) {
    // Made by class (a nib, a class registry): a layout that places
    // nothing until the owner sets a real one.
    initWithFrame(frame, alloc<UICollectionViewLayout>());
}

void UICollectionView::setCollectionViewLayout(const Ref<UICollectionViewLayout>& layout) {
    PF_COLLECTION_MUTATOR("UICollectionView.setCollectionViewLayout");
    NSParameterAssert(layout);
    if (!layout || layout == layout_) return;
    // The old layout is unlinked before the new one is linked, so it stops pointing at this view.
    // The new one is marked invalid so that ensureLayout prepares it even when size and insets are
    // unchanged.
    if (layout_) layout_->collectionView_.reset();
    layout_ = layout;
    layout_->collectionView_ = weakFrom(this);
    layout_->valid_ = false;
    setNeedsLayout();
}

void UICollectionView::setDataSource(Weak<UICollectionViewDataSource> dataSource) {
    PF_COLLECTION_MUTATOR("UICollectionView.setDataSource");
    dataSource_ = std::move(dataSource);
    // The next ensureCounts asks the new source, and also drops selected paths that source has no
    // items for.
    countsValid_ = false;
    layout_->valid_ = false;
    setNeedsLayout();
}

// The scroll view holds the one delegate; the cast gives nullptr when that object is not a
// collection view delegate.
Ref<UICollectionViewDelegate> UICollectionView::delegate() const {
    return std::dynamic_pointer_cast<UICollectionViewDelegate>(UIScrollView::delegate());
}

void UICollectionView::setDelegate(Weak<UICollectionViewDelegate> delegate) {
    PF_COLLECTION_MUTATOR("UICollectionView.setDelegate");
    UIScrollView::setDelegate(Weak<UIScrollViewDelegate>(delegate));
    // A flow layout asks the delegate for sizes.
    layout_->valid_ = false;
    setNeedsLayout();
}

// ---- Cells ----

void UICollectionView::registerClass(const ClassInfo& cellClass,
                                     const std::string& reuseIdentifier) {
    PF_COLLECTION_MUTATOR("UICollectionView.registerClass");
    NSParameterAssert(!reuseIdentifier.empty());
    NSAssert(cellClass.isSubclassOf(UICollectionViewCell::classInfo()) && cellClass.hasFactory(),
             "%s is not a cell class that can be made", std::string(cellClass.name()).c_str());
    registrations_[reuseIdentifier] = Registration{&cellClass, nullptr};
    // Pooled cells came from the earlier registration and would otherwise be handed out before any
    // cell of the new kind is made.
    pool_.erase(reuseIdentifier);
}

void UICollectionView::registerNib(const Ref<UINib>& nib, const std::string& reuseIdentifier) {
    PF_COLLECTION_MUTATOR("UICollectionView.registerNib");
    NSParameterAssert(!reuseIdentifier.empty());
    registrations_[reuseIdentifier] = Registration{nullptr, nib};
    pool_.erase(reuseIdentifier);
}

// A class takes precedence over a nib. The result is nullptr when the class makes something other
// than a cell, or the nib holds none.
Ref<UICollectionViewCell> UICollectionView::makeCell(const Registration& registration) {
    if (registration.cellClass) {
        auto cell =
            std::dynamic_pointer_cast<UICollectionViewCell>(registration.cellClass->alloc());
        if (cell) cell->initWithFrame(CGRectZero);
        return cell;
    }
    if (registration.nib) {
        for (const auto& object : registration.nib->instantiateWithOwner(nullptr))
            if (auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(object)) return cell;
    }
    return nullptr;
}

Ref<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& reuseIdentifier, const NSIndexPath& indexPath) {
    if (PF_REQUIRE_MAIN("UICollectionView.dequeueReusableCellWithReuseIdentifier")) return nullptr;
    const auto registration = registrations_.find(reuseIdentifier);
    if (registration == registrations_.end()) {
        NSAssert(false, "could not dequeue a cell with identifier %s: nothing is registered",
                 reuseIdentifier.c_str());
        return nullptr;
    }
    Ref<UICollectionViewCell> cell;
    auto& pool = pool_[reuseIdentifier];
    if (!pool.empty()) {
        cell = std::move(pool.back());
        pool.pop_back();
        cell->prepareForReuse();
    } else {
        cell = makeCell(registration->second);
        if (!cell) {
            NSAssert(false, "the registration of %s made no cell", reuseIdentifier.c_str());
            return nullptr;
        }
        // The identifier is stamped on new cells only; recycle reads it to find the pool, so a
        // pooled cell already has it.
        cell->reuseIdentifier_ = reuseIdentifier;
    }
    // The layout must be current before its attributes are read. If it has none for this path, the
    // cell is returned with the frame it already had.
    ensureLayout();
    if (auto attributes = layout_->layoutAttributesForItemAtIndexPath(indexPath))
        cell->applyLayoutAttributes(*attributes);
    return cell;
}

// ---- Data ----

void UICollectionView::ensureCounts() {
    if (countsValid_) return;
    // Set first: a data source asking for counts must not loop.
    countsValid_ = true;
    counts_.clear();
    if (auto source = dataSource()) {
        // No answer counts as one section and a negative answer as none. Without a data source
        // counts_ stays empty, so the pruning below clears the whole selection.
        const int64_t sections =
            std::max<int64_t>(source->numberOfSectionsInCollectionView(*this).value_or(1), 0);
        for (int64_t s = 0; s < sections; ++s)
            counts_.push_back(std::max<int64_t>(source->numberOfItemsInSection(*this, s), 0));
    }
    // isValid calls ensureCounts again, which returns at once because the flag is already set.
    std::erase_if(selected_, [this](const NSIndexPath& p) { return !isValid(p); });
}

bool UICollectionView::isValid(const NSIndexPath& indexPath) {
    ensureCounts();
    return indexPath.section >= 0 && indexPath.row >= 0 &&
           indexPath.section < static_cast<int64_t>(counts_.size()) &&
           indexPath.row < counts_[static_cast<size_t>(indexPath.section)];
}

void UICollectionView::ensureLayout() {
    ensureCounts();
    const CGSize size = bounds().size;
    const UIEdgeInsets inset = adjustedContentInset();
    if (layout_->valid_ && CGSizeEqualToSize(size, preparedSize_) && inset == preparedInset_)
        return;
    // A view resting at its start stays at the start when its insets
    // change: content inside side insets shows that far in.
    const CGPoint offset = contentOffset();
    // With a prepared top inset of 0 and an offset of 0, a new top inset of 20 moves the offset to
    // -20. A view scrolled away from its start keeps its offset.
    const bool atStart = !(inset == preparedInset_) && offset.x == -preparedInset_.left &&
                         offset.y == -preparedInset_.top;
    // The flag, size and insets are stored before prepareLayout, so a query the layout makes back
    // into this view finds them matching and does not prepare again.
    layout_->valid_ = true;
    preparedSize_ = size;
    preparedInset_ = inset;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
    if (atStart) setContentOffset(CGPointMake(-inset.left, -inset.top));
}

void UICollectionView::reloadData() {
    PF_COLLECTION_MUTATOR("UICollectionView.reloadData");
    countsValid_ = false;
    layout_->valid_ = false;
    // Paths are copied first because recycle erases from visible_, which would break a loop
    // running over it.
    std::vector<NSIndexPath> shown;
    for (const auto& [path, cell] : visible_) shown.push_back(path);
    for (const auto& path : shown) recycle(path);
    setNeedsLayout();
}

void UICollectionView::reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths) {
    PF_COLLECTION_MUTATOR("UICollectionView.reloadItemsAtIndexPaths");
    // The counts are kept, so this suits items whose content changed, not added or removed ones.
    // Listed items without a visible cell need no recycling.
    layout_->valid_ = false;
    for (const auto& path : indexPaths)
        if (visible_.count(path)) recycle(path);
    setNeedsLayout();
}

void UICollectionView::performBatchUpdates(const std::function<void()>& updates,
                                           std::function<void(bool)> completion) {
    PF_COLLECTION_MUTATOR("UICollectionView.performBatchUpdates");
    // The updates run before the reload so that the next count sees the changed data. The
    // completion is queued, so it runs after this call has returned, and it receives true.
    if (updates) updates();
    reloadData();
    if (completion)
        dispatch_async(dispatch_get_main_queue(),
                       [completion = std::move(completion)] { completion(true); });
}

int64_t UICollectionView::numberOfSections() {
    ensureCounts();
    return static_cast<int64_t>(counts_.size());
}

int64_t UICollectionView::numberOfItemsInSection(int64_t section) {
    ensureCounts();
    if (section < 0 || section >= static_cast<int64_t>(counts_.size())) return 0;
    return counts_[static_cast<size_t>(section)];
}

// ---- Queries ----

Ref<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(
    const NSIndexPath& indexPath) const {
    const auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<Ref<UICollectionViewCell>> UICollectionView::visibleCells() const {
    std::vector<Ref<UICollectionViewCell>> out;
    for (const auto& [path, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<NSIndexPath> UICollectionView::indexPathsForVisibleItems() const {
    std::vector<NSIndexPath> out;
    for (const auto& [path, cell] : visible_) out.push_back(path);
    return out;
}

std::optional<NSIndexPath> UICollectionView::indexPathForCell(
    const Ref<UICollectionViewCell>& cell) const {
    // A linear search by identity, so a cell that has been recycled is no longer found.
    for (const auto& [path, shown] : visible_)
        if (shown == cell) return path;
    return std::nullopt;
}

std::optional<NSIndexPath> UICollectionView::indexPathForItemAtPoint(CGPoint point) {
    ensureLayout();
    std::optional<NSIndexPath> found;
    int64_t z = 0;
    for (const auto& a :
         layout_->layoutAttributesForElementsInRect(CGRectMake(point.x, point.y, 1, 1))) {
        // The layout is asked about a 1 by 1 square, so it may return an item that misses the
        // point itself: for x = 10, one starting at 10.5 is skipped here. On equal z the later
        // item wins.
        if (a->isHidden() || !CGRectContainsPoint(a->frame(), point)) continue;
        // The topmost item wins where items overlap.
        if (!found || a->zIndex() >= z) {
            found = a->indexPath();
            z = a->zIndex();
        }
    }
    return found;
}

Ref<UICollectionViewLayoutAttributes> UICollectionView::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& indexPath) {
    ensureLayout();
    return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

// ---- Cells on screen ----

void UICollectionView::contentOffsetDidChange() {
    // Scrolling only requests a pass; cells are exchanged when that pass runs.
    setNeedsLayout();
}

void UICollectionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    updateVisibleCells();
}

// `indexPath` must not refer to a key inside visible_, because it is still used after that entry
// is erased. The local reference keeps the cell alive until the delegate has been told. A cell
// without a reuse identifier is not pooled.
void UICollectionView::recycle(const NSIndexPath& indexPath) {
    const auto it = visible_.find(indexPath);
    if (it == visible_.end()) return;
    Ref<UICollectionViewCell> cell = std::move(it->second);
    visible_.erase(it);
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
    if (auto d = delegate()) d->didEndDisplayingCell(*this, cell, indexPath);
}

void UICollectionView::updateVisibleCells() {
    ensureLayout();
    // The map puts items in index-path order and keeps the first attributes given for a path.
    // Paths beyond the current counts are left out, so the data source is not asked for items it
    // did not report.
    std::map<NSIndexPath, Ref<UICollectionViewLayoutAttributes>> wanted;
    for (auto& a : layout_->layoutAttributesForElementsInRect(bounds()))
        if (isValid(a->indexPath())) wanted.emplace(a->indexPath(), std::move(a));

    std::vector<NSIndexPath> leaving;
    for (const auto& [path, cell] : visible_)
        if (!wanted.count(path)) leaving.push_back(path);
    // Recycling comes before new cells are requested, so the data source can reuse them in the
    // same pass: if three items leave and three of the same identifier enter, the pool can serve
    // them all.
    for (const auto& path : leaving) recycle(path);

    for (const auto& [path, attributes] : wanted) {
        if (const auto it = visible_.find(path); it != visible_.end()) {
            // An item that stays visible keeps its cell and content; only its attributes are
            // refreshed.
            it->second->applyLayoutAttributes(*attributes);
            continue;
        }
        auto source = dataSource();
        if (!source) break;
        Ref<UICollectionViewCell> cell = source->cellForItemAtIndexPath(*this, path);
        if (!cell) {
            NSAssert(false, "the data source gave no cell for item %lld of section %lld",
                     static_cast<long long>(path.row), static_cast<long long>(path.section));
            continue;
        }
        // Applied here as well because the data source may return a cell that was not dequeued for
        // this path.
        cell->applyLayoutAttributes(*attributes);
        // Selection is kept by path in selected_, so it is set either way; a reused cell could
        // otherwise show the state of its former item.
        cell->setSelected(selected_.count(path) > 0);
        if (cell->superview().get() != this) addSubview(cell);
        // Recorded before the delegate is told, so cellForItemAtIndexPath already finds the cell
        // from inside willDisplayCell.
        visible_[path] = cell;
        if (auto d = delegate()) d->willDisplayCell(*this, cell, path);
    }
}
