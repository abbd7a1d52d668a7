/*
 * Runs a collection view inside a table cell from a single view model. setViewModel stores the
 * model, sets the height and, outside template measuring, makes the cell the collection's data
 * source and delegate before reloading. The collection then calls back for counts, cells and
 * layout values, and the item list is read from the model anew each time. A tap goes out through
 * the click closure.
 */
#include "Vessa/VSATableViewProxy/VSAMultiItemTableViewCell.h"

#include "Core/NSAssertionHandler.h"
#include "Foundation/NSLog.h"
#include "Kits/CellHeightCache/CellHeightCache.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UIScreen.h"
#include "Vessa/VSATableViewProxy/VSACollectionViewProxy.h"

CGSize VSAMultiItemTableViewCell::calculateSizeThatFits(CGSize, bool) {
    return CGSizeMake(40, 40);
}

// A null model, or one that does not implement the item contract, gives an empty list and so a
// collection with no items.
std::vector<Ref<NSObject>> VSAMultiItemTableViewCell::items() const {
    auto* vm = dynamic_cast<const VSAMultiItemTableViewCellViewModel*>(viewModel_.get());
    return vm ? vm->itemViewModels() : std::vector<Ref<NSObject>>{};
}

void VSAMultiItemTableViewCell::setViewModel(const Ref<NSObject>& viewModel) {
    // Stored before anything else, because the reload below leads back to items(), which reads it.
    viewModel_ = viewModel;
    // Room to lay the collection out before its height is known.
    const CGRect content = contentView()->frame();
    contentView()->setFrame(
        CGRectMake(content.origin.x, content.origin.y, content.size.width, 999));
    // The screen's size is the input here, whereas single items are measured against the
    // collection's own bounds.
    const CGSize size = calculateSizeThatFits(UIScreen::mainScreen()->bounds().size, false);
    if (auto height = heightConstraint()) height->setConstant(size.height);
    // A measuring template only needs its height.
    if (!CellHeightCache::isTemplateLayoutCell(*this)) {
        if (auto collection = collectionView()) {
            auto self = std::dynamic_pointer_cast<VSAMultiItemTableViewCell>(shared_from_this());
            // Both links are weak, so the collection does not keep the cell that contains it
            // alive. They are set before reloadData so that the reload already asks this cell.
            collection->setDataSource(Weak<UICollectionViewDataSource>(self));
            collection->setDelegate(Weak<UICollectionViewDelegate>(self));
            collection->reloadData();
        }
    }
    viewModelDidSet();
}

int64_t VSAMultiItemTableViewCell::numberOfItemsInSection(UICollectionView&, int64_t) {
    return int64_t(items().size());
}

Ref<UICollectionViewCell> VSAMultiItemTableViewCell::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    const auto list = items();
    // A row outside the current list becomes a null item instead of an invalid access: with 3
    // items, rows 0 to 2 are valid and row 3 gives null.
    const Ref<NSObject> item = indexPath.row >= 0 && size_t(indexPath.row) < list.size()
                                   ? list[size_t(indexPath.row)]
                                   : nullptr;
    const std::string identifier = VSACollectionViewProxy::reuseIdentifierFromCellViewModel(item);
    if (identifier.empty()) {
        LOG_ERROR("%s must not be nil.", "reuseIdentifier");
        NSAssert(false, "%s must not be nil.", "reuseIdentifier");
        // The collection still gets a cell, a bare one, because without an identifier there is
        // nothing to dequeue.
        auto empty = alloc<UICollectionViewCell>();
        empty->init();
        return empty;
    }
    Ref<UICollectionViewCell> cell =
        collectionView.dequeueReusableCellWithReuseIdentifier(identifier, indexPath);
    if (!cell) {
        cell = alloc<UICollectionViewCell>();
        cell->init();
        return cell;
    }
    // Only cells that accept a view model receive the item; any other cell is returned as
    // dequeued.
    if (auto* supports = dynamic_cast<VSASupportViewModel*>(cell.get()))
        supports->setViewModel(item);
    return cell;
}

std::optional<CGSize> VSAMultiItemTableViewCell::sizeForItemAtIndexPath(
    UICollectionView& collectionView, UICollectionViewLayout&, const NSIndexPath&) {
    return calculateSizeThatFits(collectionView.bounds().size, true);
}

std::optional<UIEdgeInsets> VSAMultiItemTableViewCell::insetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, int64_t) {
    // The insets and both spacings ignore the section index and stay zero until a setter changes
    // them.
    return sectionInsets_;
}

std::optional<CGFloat> VSAMultiItemTableViewCell::minimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, int64_t) {
    return lineSpacing_;
}

std::optional<CGFloat> VSAMultiItemTableViewCell::minimumInteritemSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, int64_t) {
    return itemSpacing_;
}

void VSAMultiItemTableViewCell::didSelectItemAtIndexPath(UICollectionView& collectionView,
                                                         const NSIndexPath& indexPath) {
    collectionView.deselectItemAtIndexPath(indexPath, true);
    NSLog("%lld-%lld", (long long)indexPath.section, (long long)indexPath.row);
    // The local copy keeps the closure alive through the call, even if the handler installs
    // another one on the cell.
    const VSAClickComponent click = clickComponent();
    if (click) click(weakFrom(this).lock(), indexPath);
}
