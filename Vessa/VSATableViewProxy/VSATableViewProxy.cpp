/*
 * Serves table rows from a flat list of view models and keeps list and table in step.
 * updateViewModels stores the list, attaches the proxy and reloads; after that the table asks back
 * for counts, cells and heights, which find their data through the virtual lookups. Append, insert
 * and remove edit the list between beginUpdates and endUpdates, so its length agrees with the
 * announced rows when the table counts again. These edits still reach the list when the table is
 * gone. A tap inside a cell comes back through the closure made by rowClickComponent.
 */
#include "Vessa/VSATableViewProxy/VSATableViewProxy.h"

#include <algorithm>
#include <set>

#include "Core/NSAssertionHandler.h"
#include "Kits/CellHeightCache/CellHeightCache.h"
#include "Kits/Logging/LogFacade.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/UITableViewCell.h"
#include "Vessa/Extension/VSAArray.h"
#include "Vessa/VSATableViewProxy/VSAListExtensions.h"
#include "Vessa/VSATableViewProxy/VSAReuseIdentifier.h"

namespace {

// Formats paths for the error lines: rows 1 and 4 of section 0 give "((0, 1), (0, 4))", and an
// empty vector gives "()".
std::string describe(const std::vector<NSIndexPath>& paths) {
    std::string out = "(";
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i) out += ", ";
        out += "(" + std::to_string(paths[i].section) + ", " + std::to_string(paths[i].row) + ")";
    }
    return out + ")";
}

// Rows that are all distinct, none negative, every one below `limit`.
bool rowsDistinctAndBelow(const std::vector<NSIndexPath>& paths, size_t limit) {
    // Keyed by row alone, so (0, 2) and (1, 2) count as duplicates: the flat list has a single
    // position 2.
    std::set<int64_t> rows;
    for (const auto& p : paths) {
        // The sign is tested before the cast. With a limit of SIZE_MAX on a 64-bit platform, row
        // -2 would otherwise become SIZE_MAX - 1 and pass.
        if (p.row < 0 || p.section < 0 || size_t(p.row) >= limit) return false;
        if (!rows.insert(p.row).second) return false;
    }
    return true;
}

}  // namespace

// ---- Class operations ----

std::string VSATableViewProxy::reuseIdentifierFromCellViewModel(const Ref<NSObject>& viewModel) {
    return vsa_reuseIdentifierFromCellViewModel(viewModel);
}

std::string VSATableViewProxy::reuseIdentifierFromReuseViewViewModel(
    const Ref<NSObject>& viewModel) {
    return vsa_reuseIdentifierFromReuseViewViewModel(viewModel);
}

std::vector<int64_t> VSATableViewProxy::indexSetFromIndexPaths(
    const std::vector<NSIndexPath>& indexPaths) {
    std::set<int64_t> rows;
    vsa_each(indexPaths, [&](const NSIndexPath& p, size_t) { rows.insert(p.row); });
    return {rows.begin(), rows.end()};
}

std::vector<NSIndexPath> VSATableViewProxy::removeViewModelsAtIndexPaths(
    const std::vector<NSIndexPath>& indexPaths, ViewModels& from) {
    const std::vector<int64_t> rows = indexSetFromIndexPaths(indexPaths);
    // From the back, so every row still names its position before removal.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // A row outside the list is skipped, which matters to direct callers of this static
        // operation. With {a, b, c, d} and rows 1 and 3, d goes first and then b, leaving {a, c}.
        if (*it >= 0 && size_t(*it) < from.size()) from.erase(from.begin() + *it);
    }
    return indexPaths;
}

// ---- Set-up ----

void VSATableViewProxy::initWithTableView(const Ref<UITableView>& tableView) {
    VSAScrollViewProxy::initWithScrollView(tableView);
    tableView_ = tableView;
    viewModels_.clear();
}

void VSATableViewProxy::initWithScrollView(const Ref<UIScrollView>&) {
    NSAssert(false, "call initWithTableView instead");
    auto own = alloc<UITableView>();
    own->init();
    initWithTableView(own);
}

void VSATableViewProxy::init() {
    NSAssert(false, "call initWithTableView instead");
    auto own = alloc<UITableView>();
    own->init();
    initWithTableView(own);
}

void VSATableViewProxy::attachToTable(UITableView& tableView) {
    // The proxy must already be owned by a Ref: shared_from_this throws for an object without a
    // shared owner.
    auto self = std::dynamic_pointer_cast<VSATableViewProxy>(shared_from_this());
    tableView.setDataSource(Weak<UITableViewDataSource>(self));
    tableView.setDelegate(Weak<UITableViewDelegate>(self));
}

// ---- List changes ----

void VSATableViewProxy::updateViewModels(const ViewModels& viewModels) {
    viewModels_ = viewModels;
    auto table = tableView();
    if (!table) return;
    attachToTable(*table);
    table->reloadData();
}

void VSATableViewProxy::appendViewModels(const ViewModels& viewModels, bool updateViewModels,
                                         UITableViewRowAnimation animation) {
    // Read before this call adds anything: with 3 rows and 2 new view models the paths are rows 3
    // and 4. When updateViewModels is false, n is still the length at the call, including whatever
    // the caller has already added.
    const int64_t n = int64_t(viewModels_.size());
    const std::vector<NSIndexPath> paths = vsa_map(viewModels, [n](const Ref<NSObject>&, size_t i) {
        return std::optional<NSIndexPath>(NSIndexPath::indexPathForRow(n + int64_t(i), 0));
    });
    auto table = tableView();
    if (table) table->beginUpdates();
    if (updateViewModels)
        viewModels_.insert(viewModels_.end(), viewModels.begin(), viewModels.end());
    if (table) {
        table->insertRowsAtIndexPaths(paths, animation);
        table->endUpdates();
    }
}

void VSATableViewProxy::insertViewModels(const ViewModels& viewModels,
                                         const std::vector<NSIndexPath>& indexPaths,
                                         bool updateViewModels, UITableViewRowAnimation animation) {
    // A list that grows by as many rows as it is given, each at a distinct
    // position inside the grown list; anything else would leave the list and
    // the table disagreeing (or write outside the list).
    const size_t after = viewModels_.size() + (updateViewModels ? viewModels.size() : 0);
    // Adding 2 view models to a list of 3 gives 5 positions, so rows 0 to 4 pass. With
    // updateViewModels false the limit is the present length. The check comes before beginUpdates,
    // so a refusal leaves no update bracket open.
    if (indexPaths.size() != viewModels.size() || !rowsDistinctAndBelow(indexPaths, after)) {
        LOG_ERROR(
            "refused to insert %zu view models at %s into a list of %zu: rows must be "
            "distinct, as many as the view models and inside the list",
            viewModels.size(), describe(indexPaths).c_str(), viewModels_.size());
        return;
    }
    auto table = tableView();
    if (table) table->beginUpdates();
    // The check above keeps each insertion inside the vector: the i-th (from 0) of k distinct
    // ascending rows below n + k is at most n + i, which is the list's length at that step.
    if (updateViewModels) {
        // View models pair with the sorted rows, not with the paths in the order given. For the
        // list {a, b}, view models x and y and paths at rows 2 and 0, x takes row 0 and y row 2,
        // giving {x, a, y, b}.
        const std::vector<int64_t> rows = indexSetFromIndexPaths(indexPaths);
        // Ascending rows are positions in the list after the insertion, so
        // inserting in that order puts each one where it belongs.
        for (size_t i = 0; i < rows.size(); ++i)
            viewModels_.insert(viewModels_.begin() + rows[i], viewModels[i]);
    }
    if (table) {
        table->insertRowsAtIndexPaths(indexPaths, animation);
        table->endUpdates();
    }
}

std::vector<NSIndexPath> VSATableViewProxy::removeViewModelsAtIndexPaths(
    const std::vector<NSIndexPath>& indexPaths, bool updateViewModels,
    UITableViewRowAnimation animation) {
    // With the list kept in step by the caller the rows can only be checked
    // for being distinct; otherwise they must also exist.
    const size_t limit = updateViewModels ? viewModels_.size() : SIZE_MAX;
    if (!rowsDistinctAndBelow(indexPaths, limit)) {
        LOG_ERROR("refused to remove %s from a list of %zu: rows must be distinct and exist",
                  describe(indexPaths).c_str(), viewModels_.size());
        return {};
    }
    auto table = tableView();
    if (table) table->beginUpdates();
    std::vector<NSIndexPath> deleted = indexPaths;
    if (updateViewModels) deleted = removeViewModelsFrom(indexPaths, viewModels_);
    if (table) {
        table->deleteRowsAtIndexPaths(deleted, animation);
        table->endUpdates();
    }
    return deleted;
}

void VSATableViewProxy::perform(const std::function<void(VSATableViewProxy& proxy)>& updates,
                                std::function<void()> completion) {
    CATransaction::begin();
    // Set before the updates run, because Core Animation ties the block to animations added to the
    // transaction afterwards.
    CATransaction::setCompletionBlock(std::move(completion));
    if (updates) updates(*this);
    CATransaction::commit();
}

// ---- Rows ----

VSATableViewProxy::ViewModels VSATableViewProxy::cellViewModelsForSection(int64_t) {
    return viewModels_;
}

Ref<NSObject> VSATableViewProxy::viewModelForRow(const NSIndexPath& indexPath) {
    if (indexPath.row < 0 || size_t(indexPath.row) >= viewModels_.size()) return nullptr;
    return viewModels_[size_t(indexPath.row)];
}

int64_t VSATableViewProxy::numberOfRowsInSection(UITableView&, int64_t section) {
    return int64_t(cellViewModelsForSection(section).size());
}

VSAClickComponent VSATableViewProxy::rowClickComponent() {
    // Both captures are weak because the cell keeps this closure. The table holds its cells, so a
    // strong table reference would close a cycle, and a strong proxy reference would keep the
    // proxy alive as long as the cell.
    Weak<VSATableViewProxy> proxy =
        std::dynamic_pointer_cast<VSATableViewProxy>(shared_from_this());
    Weak<UITableView> table = tableView_;
    return [proxy, table](const Ref<UIView>& view, const std::any& component) {
        auto self = proxy.lock();
        auto tableView = table.lock();
        auto cell = std::dynamic_pointer_cast<UITableViewCell>(view);
        if (!self || !tableView || !cell) return;
        // Looked up now: a cell that moved since it was configured reports
        // the row it shows at the time of the tap. A cell the table no
        // longer shows reports nothing.
        const auto path = tableView->indexPathForCell(cell);
        if (!path) return;
        // The callback is copied first, so it may replace or clear the proxy's closure while it
        // runs.
        if (auto callback = self->didSelectRowComponent_)
            callback(*self, *tableView, *path, component);
    };
}

Ref<UITableViewCell> VSATableViewProxy::cellForRowAtIndexPath(UITableView& tableView,
                                                              const NSIndexPath& indexPath) {
    const Ref<NSObject> viewModel = viewModelForRow(indexPath);
    const std::string identifier = cellReuseIdentifier(viewModel);
    Ref<UITableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    // The table must still get a cell, so after the report a default one is returned, without
    // separator inset, view model or click closure.
    if (!cell) {
        LOG_ERROR("call register(Nib|Class):forCellReuseIdentifier:%s", identifier.c_str());
        NSAssert(false, "call register(Nib|Class):forCellReuseIdentifier:%s", identifier.c_str());
        return defaultStyleCell(identifier);
    }
    if (auto insets = separatorEdgeInsets_)
        cell->setSeparatorInset(insets(*this, tableView, indexPath));
    if (auto* supports = dynamic_cast<VSASupportViewModel*>(cell.get()))
        supports->setViewModel(viewModel);
    // Decided when the cell is configured: a cell already on screen when the closure is first set
    // gets its click closure only when it is served again. The callback itself is looked up at the
    // tap.
    if (didSelectRowComponent_) {
        if (auto* clickable = dynamic_cast<VSASupportClickComponent*>(cell.get()))
            clickable->setClickComponent(rowClickComponent());
    }
    return cell;
}

std::optional<CGFloat> VSATableViewProxy::heightForRowAtIndexPath(UITableView& tableView,
                                                                  const NSIndexPath& indexPath) {
    // The first source that has a height wins: closure, cache, view model, measurement. Closure
    // results are not cached, so the closure runs at each question. A cached 44 stays the answer
    // even if the view model now says 60, until the cache entry is gone.
    if (auto closure = heightForRow_) return closure(*this, tableView, indexPath);
    auto cache = CellHeightCache::forTableView(tableView);
    if (cache->has(indexPath)) return cache->get(indexPath);
    const Ref<NSObject> viewModel = viewModelForRow(indexPath);
    if (auto* heights = dynamic_cast<const VSAViewModelHeights*>(viewModel.get())) {
        const auto given = heights->cellHeight();
        if (given && vsa_heightCounts(*given)) {
            cache->set(indexPath, *given);
            return *given;
        }
    }
    // Measures a cell with the row's own identifier, filled through the same setViewModel as the
    // displayed one, so setViewModel must not rely on the cell being on screen.
    return cache->heightForCellWithIdentifier(
        cellReuseIdentifier(viewModel), indexPath, [viewModel](UITableViewCell& cell) {
            if (auto* supports = dynamic_cast<VSASupportViewModel*>(&cell))
                supports->setViewModel(viewModel);
        });
}

std::optional<CGFloat> VSATableViewProxy::estimatedHeightForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    if (auto closure = estimatedHeightForRow_) return closure(*this, tableView, indexPath);
    auto cache = CellHeightCache::forTableView(tableView);
    if (cache->has(indexPath)) return cache->get(indexPath);
    const Ref<NSObject> viewModel = viewModelForRow(indexPath);
    if (auto* heights = dynamic_cast<const VSAViewModelHeights*>(viewModel.get())) {
        // An estimate that is present but does not count ends the search with the automatic
        // dimension; cellHeight is tried only when there is no estimate. Nothing found here is
        // written to the cache.
        if (const auto estimate = heights->estimateCellHeight())
            return vsa_heightCounts(*estimate) ? *estimate : UITableViewAutomaticDimension;
        const auto given = heights->cellHeight();
        if (given && vsa_heightCounts(*given)) return *given;
    }
    return UITableViewAutomaticDimension;
}

void VSATableViewProxy::willDisplayCell(UITableView& tableView, UITableViewCell& cell,
                                        const NSIndexPath& indexPath) {
    const bool first = indexPath.row == 0;
    // The count comes from the table, not from the list, so the flag follows the rows the table
    // believes it has. In a section of one row both flags are true: row 0 is first, and the count
    // 1 equals 0 + 1.
    const bool last = tableView.numberOfRowsInSection(indexPath.section) == indexPath.row + 1;
    if (auto* separator = dynamic_cast<VSASupportUpdateSeparator*>(&cell))
        separator->willDisplay(first, last);
    if (auto closure = willDisplayCell_) closure(*this, tableView, cell, indexPath);
}
