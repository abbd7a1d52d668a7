/*
 * Measures table rows, headers and footers with off-screen template views and remembers row
 * heights by index path. A request with an index path looks for a stored height first; on a miss
 * it finds or makes the template, resets and configures it, fits it at the table's width and
 * stores the result. The table owns its cache through an associated value while the cache refers
 * back weakly, so the two do not keep each other alive. The table's data-change notification
 * empties the heights but leaves the templates in place.
 */
#include "Kits/CellHeightCache/CellHeightCache.h"

#include "Core/Associated.h"
#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "UIKit/UIScreen.h"

namespace {

const AssociatedKey<Ref<CellHeightCache>> kCacheKey;
const AssociatedKey<bool> kTemplateKey;

}  // namespace

Ref<CellHeightCache> CellHeightCache::forTableView(UITableView& table) {
    if (auto cache = kCacheKey.find(table)) return *cache;
    auto cache = alloc<CellHeightCache>();
    cache->attach(table);
    kCacheKey.set(table, cache);
    return cache;
}

void CellHeightCache::attach(UITableView& table) {
    // Empty when the table is not held by a Ref; the cache then has no table to dequeue from, no
    // width and no observer.
    auto me = weakFrom(&table).lock();
    table_ = me;
    if (!me) return;
    Weak<CellHeightCache> weakSelf = weakFrom(this);
    // Passing the table as the sender limits this to its own changes. The weak capture keeps the
    // registration from holding the cache alive.
    changes_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UITableViewDataWillChangeNotification, me, {}, [weakSelf](const NSNotification&) {
            if (auto self = weakSelf.lock()) self->invalidateAll();
        });
}

bool CellHeightCache::has(const NSIndexPath& indexPath) const {
    return heights_.count(indexPath) != 0;
}

// A stored height of 0 and a missing one give the same answer here; has() tells them apart.
CGFloat CellHeightCache::get(const NSIndexPath& indexPath) const {
    auto it = heights_.find(indexPath);
    return it == heights_.end() ? 0 : it->second;
}

void CellHeightCache::set(const NSIndexPath& indexPath, CGFloat height) {
    heights_[indexPath] = height;
}

void CellHeightCache::invalidateAll() {
    heights_.clear();
}

CGFloat CellHeightCache::tableWidth() const {
    auto table = table_.lock();
    return table ? table->bounds().size.width : 0;
}

bool CellHeightCache::isTemplateLayoutCell(const UIView& view) {
    return kTemplateKey.get(view);
}

Ref<UITableViewCell> CellHeightCache::templateCellForIdentifier(const std::string& identifier) {
    if (auto it = cellTemplates_.find(identifier); it != cellTemplates_.end()) return it->second;
    auto table = table_.lock();
    if (!table) return nullptr;
    Ref<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(identifier);
    // Failure is not remembered, so an identifier registered later works on the next call.
    if (!cell) return nullptr;
    // A cell taken from the reuse pool may still hang in the table, hidden:
    // the template belongs to nobody's view tree.
    if (cell->superview()) cell->removeFromSuperview();
    // Flagged before any configure block runs, so the block and the cell's own code can already
    // ask isTemplateLayoutCell. While the cell is being dequeued the flag is not yet set.
    kTemplateKey.set(*cell, true);
    cellTemplates_.emplace(identifier, cell);
    return cell;
}

Ref<UITableViewHeaderFooterView> CellHeightCache::templateHeaderFooterViewForIdentifier(
    const std::string& identifier) {
    if (auto it = headerFooterTemplates_.find(identifier); it != headerFooterTemplates_.end())
        return it->second;
    auto table = table_.lock();
    if (!table) return nullptr;
    Ref<UITableViewHeaderFooterView> view =
        table->dequeueReusableHeaderFooterViewWithIdentifier(identifier);
    if (!view) return nullptr;
    if (view->superview()) view->removeFromSuperview();
    kTemplateKey.set(*view, true);
    headerFooterTemplates_.emplace(identifier, view);
    return view;
}

CGFloat CellHeightCache::fittingHeight(UIView& view, UIView* content, CGFloat width) {
    // The width is applied to the view itself first, so code that reads its own bounds while being
    // measured sees the width asked for.
    view.setFrame(CGRectMake(0, 0, width, view.frame().size.height));
    // The width is required, while height 0 at the fitting level asks for the smallest height the
    // constraints allow.
    const CGSize target = CGSizeMake(width, 0);
    CGFloat h = 0;
    if (content)
        h = content
                ->systemLayoutSizeFittingSize(target, UILayoutPriorityRequired,
                                              UILayoutPriorityFittingSizeLevel)
                .height;
    // Each fallback runs when the step before gave nothing usable: content 0, view 0 and
    // sizeThatFits 44 answer 44.
    if (h <= 0)
        h = view.systemLayoutSizeFittingSize(target, UILayoutPriorityRequired,
                                             UILayoutPriorityFittingSizeLevel)
                .height;
    // Views laid out by hand say their height through sizeThatFits.
    if (h <= 0) h = view.sizeThatFits(target).height;
    return std::max<CGFloat>(h, 0);
}

CGFloat CellHeightCache::heightForCellWithIdentifier(const std::string& identifier,
                                                     const CellConfiguration& configure) {
    if (PF_REQUIRE_MAIN("CellHeightCache.heightForCellWithIdentifier")) return 0;
    Ref<UITableViewCell> cell = templateCellForIdentifier(identifier);
    if (!cell) {
        NSAssert(false, "no template cell for identifier \"%s\": register a class or a nib for it",
                 identifier.c_str());
        return 0;
    }
    // One template serves every row of its identifier, so what the previous row left behind must
    // be reset before configuring.
    cell->prepareForReuse();
    if (configure) configure(*cell);
    CGFloat h = fittingHeight(*cell, cell->contentView().get(), tableWidth());
    auto table = table_.lock();
    if (table && table->separatorStyle() != UITableViewCellSeparatorStyle::None) {
        const CGFloat scale = UIScreen::mainScreen()->scale();
        // One pixel in points: at scale 2 a fitted height of 60 becomes 60.5.
        h += 1 / (scale > 0 ? scale : 1);
    }
    return h;
}

CGFloat CellHeightCache::heightForCellWithIdentifier(const std::string& identifier,
                                                     const NSIndexPath& indexPath,
                                                     const CellConfiguration& configure) {
    // A hit returns before identifier and configure are looked at, so neither affects a height
    // that is already stored.
    if (auto it = heights_.find(indexPath); it != heights_.end()) return it->second;
    // Checked here as well as in the overload below, whose 0 for a missing template would
    // otherwise be stored like a measured height.
    if (!templateCellForIdentifier(identifier)) {
        NSAssert(false, "no template cell for identifier \"%s\": register a class or a nib for it",
                 identifier.c_str());
        return 0;
    }
    const CGFloat h = heightForCellWithIdentifier(identifier, configure);
    set(indexPath, h);
    return h;
}

CGFloat CellHeightCache::heightForHeaderFooterViewWithIdentifier(
    const std::string& identifier, const HeaderFooterConfiguration& configure) {
    if (PF_REQUIRE_MAIN("CellHeightCache.heightForHeaderFooterViewWithIdentifier")) return 0;
    Ref<UITableViewHeaderFooterView> view = templateHeaderFooterViewForIdentifier(identifier);
    if (!view) {
        NSAssert(false,
                 "no template header or footer for identifier \"%s\": register a class for it",
                 identifier.c_str());
        return 0;
    }
    // Reset for the same reason as cells: the template still carries the content of the last
    // section measured.
    view->prepareForReuse();
    if (configure) configure(*view);
    return fittingHeight(*view, view->contentView().get(), tableWidth());
}
