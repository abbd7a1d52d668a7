// Tiling: cells for the rows on screen and no others, headers and footers
// (plain headers pinned), the fixed views, and the queries about what is
// shown.
#include <algorithm>
#include <set>

#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewHeaderFooterView.h"
#include "UIKit/UITableViewIndex.h"

namespace {
// The pool the table keeps its own title headers in.
constexpr const char* kTitleHeaderIdentifier = "UITableView.titleHeaderFooter";
// Measuring rows as they come on screen moves the ones below; a few passes
// settle it.
constexpr int kTilingPasses = 8;
}  // namespace

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    layoutTable();
}

void UITableView::contentOffsetDidChange() {
    // Before the delegate hears of the scroll, so what it asks about shows
    // the new position.
    layoutTable();
}

// Does not return null: a missing data source or a missing answer yields a plain default cell, so
// callers can use the result unchecked.
Ref<UITableViewCell> UITableView::obtainCell(const NSIndexPath& path) {
    Ref<UITableViewCell> cell;
    if (auto ds = dataSource()) cell = ds->cellForRowAtIndexPath(*this, path);
    if (!cell) {
        NSAssert(false, "the data source returned no cell for row %lld of section %lld",
                 static_cast<long long>(path.row), static_cast<long long>(path.section));
        cell = alloc<UITableViewCell>();
        cell->initWithStyle(UITableViewCellStyle::Default, "");
    }
    return cell;
}

// The cell's own inset wins over the table's. The line is one device pixel thick, which is a third
// of a point at scale 3.
void UITableView::configureSeparator(UITableViewCell& cell) {
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const UIEdgeInsets inset = cell.separatorInset().value_or(separatorInset_);
    cell.setSeparatorLine(separatorStyle_ != UITableViewCellSeparatorStyle::None, inset,
                          separatorColor_, 1 / (scale > 0 ? scale : 1));
}

void UITableView::endDisplayingAllCells() {
    auto d = delegate();
    // Emptied before any callback, so a delegate that asks during didEndDisplayingCell no longer
    // finds these cells among the visible ones.
    auto shown = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : shown) {
        enqueueCell(cell);
        if (d) d->didEndDisplayingCell(*this, *cell, path);
    }
}

// Brings the subviews in line with the scroll position: settle the heights of rows in view, retire
// cells that left, place or create the rest, then headers, footers and fixed views. It runs on
// every layout and every offset change, so rows already shown take a short path.
void UITableView::layoutTable() {
    // Setting the content size, or a delegate that queries the table, can lead back here in the
    // middle of a pass; the outer pass finishes the work.
    if (inLayout_) return;
    inLayout_ = true;
    // Holds the table alive through the callbacks below, in case one of them drops the last other
    // reference.
    const Ref<UIView> keep = weakFrom(this).lock();
    ensureModel();
    if (modelWidth_ != bounds().size.width && rowHeight_ < 0) {
        // Automatic heights depend on the width.
        rebuildModel(nullptr);
        ensureModel();
    }
    const CGRect visible = bounds();
    // The origin of the bounds is the scroll offset, so these limits are in the same content
    // coordinates as the row positions.
    const CGFloat top = visible.origin.y;
    const CGFloat bottom = top + visible.size.height;

    // Rows coming on screen with an estimate are measured first; their
    // cells are kept for showing.
    std::map<NSIndexPath, Ref<UITableViewCell>> prepared;
    // If a row estimated at 100 turns out to be 40, the rows below move up and new ones may come
    // into view, still unmeasured; the next pass picks them up. A pass that changes no height ends
    // the loop.
    for (int pass = 0; pass < kTilingPasses; ++pass) {
        bool changed = false;
        for (const NSIndexPath& path : rowsIn(top, bottom)) {
            Section& s = sections_[size_t(path.section)];
            if (s.measured[size_t(path.row)]) continue;
            auto cellFor = [this, &prepared, path]() -> Ref<UITableViewCell> {
                // A cell already shown or prepared for this row is measured again rather than
                // asking the data source for a second one.
                if (auto it = visible_.find(path); it != visible_.end()) return it->second;
                auto& slot = prepared[path];
                if (!slot) slot = obtainCell(path);
                return slot;
            };
            const CGFloat h = realHeightForRow(path, cellFor);
            s.measured[size_t(path.row)] = 1;
            if (h != s.heights[size_t(path.row)]) {
                s.heights[size_t(path.row)] = h;
                changed = true;
            }
        }
        if (!changed) break;
        // Done after the whole pass rather than per row: the list being walked was computed from
        // the old positions, and one update covers all the changes.
        updateGeometry();
    }
    if (geometryDirty_) updateGeometry();

    auto d = delegate();
    const std::vector<NSIndexPath> rows = rowsIn(top, bottom);
    const std::set<NSIndexPath> wanted(rows.begin(), rows.end());
    // Departing cells go first, so they are back in the pool by the time the data source is asked
    // for arriving ones.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        // Copies are needed because erasing the entry destroys the key and the reference it held,
        // and both are still used afterwards.
        const NSIndexPath path = it->first;
        const Ref<UITableViewCell> cell = it->second;
        it = visible_.erase(it);
        if (deleting_ == path) hideDeleteConfirmation();
        enqueueCell(cell);
        if (d) d->didEndDisplayingCell(*this, *cell, path);
    }
    bool added = false;
    for (const NSIndexPath& path : rows) {
        Ref<UITableViewCell> cell;
        bool fresh = false;
        if (auto it = visible_.find(path); it != visible_.end()) {
            cell = it->second;
        } else if (auto p = prepared.find(path); p != prepared.end()) {
            cell = p->second;
            // Taken out so that whatever remains in `prepared` after the loop is a cell no row
            // used, to be returned to the pool.
            prepared.erase(p);
            fresh = true;
        } else {
            cell = obtainCell(path);
            fresh = true;
        }
        cell->setFrame(rowRect(path));
        // Cells already on screen need just their new frame; selection, separator and the delegate
        // call are for arriving ones.
        if (!fresh) continue;
        // A cell the data source handed out twice is shown once.
        for (auto it = visible_.begin(); it != visible_.end(); ++it)
            if (it->second == cell) {
                visible_.erase(it);
                break;
            }
        visible_[path] = cell;
        configureSeparator(*cell);
        const bool selected = selected_ == path;
        if (cell->isSelected() != selected) cell->setSelected(selected, false);
        // Comes after the frame, separator and selection are set, so the delegate sees the cell as
        // the table prepared it and can change it before it is inserted.
        if (d) d->willDisplayCell(*this, *cell, path);
        if (cell->superview().get() != this) {
            // Inserted low, above the background view if there is one, so that cells do not cover
            // headers or the index strip.
            insertSubviewAtIndex(cell, (backgroundView_ ? 1 : 0));
            added = true;
        }
        // Laid out by the window's next pass with everything else: a
        // layout pass from here would solve the constraints of the whole
        // tree once per arriving cell.
        cell->setNeedsLayout();
    }
    // Measured but scrolled past before it could show.
    for (auto& [path, cell] : prepared)
        if (!cell->superview()) enqueueCell(cell);

    for (int64_t si = 0; si < int64_t(sections_.size()); ++si) {
        layoutSupplementary(si, true, visible);
        layoutSupplementary(si, false, visible);
    }
    if (added && style_ == UITableViewStyle::Plain) {
        // Pinned headers cover the rows sliding under them.
        for (auto& s : sections_)
            if (s.headerShown && s.headerView) bringSubviewToFront(s.headerView);
    }
    // These follow the cells and headers so that the section index, brought to the front last,
    // ends up above headers raised just before.
    layoutFixedViews();
    layoutSectionIndex();
    inLayout_ = false;
}

// A delegate answer settles the matter even when it holds a null view: there is then no fallback
// to the title. Only without an answer is a title view built, and without a title the result is
// null.
Ref<UIView> UITableView::makeSupplementary(int64_t section, bool header) {
    if (auto d = delegate()) {
        auto answer = header ? d->viewForHeaderInSection(*this, section)
                             : d->viewForFooterInSection(*this, section);
        if (answer) return *answer;
    }
    const Section& s = sections_[size_t(section)];
    const auto& title = header ? s.headerTitle : s.footerTitle;
    if (!title) return nullptr;
    Ref<UITableViewHeaderFooterView> view;
    auto& pool = headerFooterPool_[kTitleHeaderIdentifier];
    // A pooled view still carries its last title and state, so it is prepared for reuse before the
    // new text is set.
    if (!pool.empty()) {
        view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
    } else {
        view = alloc<UITableViewHeaderFooterView>();
        view->initWithReuseIdentifier(kTitleHeaderIdentifier);
    }
    view->textLabel()->setText(*title);
    view->setNeedsLayout();
    return view;
}

// Takes the view off screen, pools it if it has a reuse identifier, and tells the delegate last.
void UITableView::hideSupplementary(int64_t section, bool header) {
    Section& s = sections_[size_t(section)];
    bool& shown = header ? s.headerShown : s.footerShown;
    Ref<UIView>& view = header ? s.headerView : s.footerView;
    if (!shown) {
        // The view may have been made while heights were worked out and never displayed; it is
        // simply released, with no callback, since the delegate was not told of its display.
        view.reset();
        return;
    }
    shown = false;
    // The slot is cleared before the delegate is called, so a query from the callback finds no
    // view, while `gone` keeps this one alive until the end.
    const Ref<UIView> gone = std::move(view);
    view.reset();
    if (!gone) return;
    gone->removeFromSuperview();
    if (auto hf = std::dynamic_pointer_cast<UITableViewHeaderFooterView>(gone);
        hf && !hf->reuseIdentifier().empty())
        headerFooterPool_[hf->reuseIdentifier()].push_back(hf);
    if (auto d = delegate()) {
        if (header)
            d->didEndDisplayingHeaderView(*this, *gone, section);
        else
            d->didEndDisplayingFooterView(*this, *gone, section);
    }
}

// Handles one header or footer on each pass: hides it when it leaves, creates and announces it
// when it arrives, and otherwise just moves it, which is what makes a pinned header follow the
// scroll.
void UITableView::layoutSupplementary(int64_t section, bool header, CGRect visible) {
    Section& s = sections_[size_t(section)];
    const CGFloat height = header ? s.header : s.footer;
    const CGRect rect = header ? pinnedHeaderRect(section)
                               : CGRectMake(0, s.rowsEnd, bounds().size.width, s.footer);
    // Both comparisons are strict, so a view that only touches the edge of the visible area counts
    // as off screen.
    const bool onScreen = height > 0 && CGRectGetMaxY(rect) > CGRectGetMinY(visible) &&
                          CGRectGetMinY(rect) < CGRectGetMaxY(visible);
    bool& shown = header ? s.headerShown : s.footerShown;
    if (!onScreen) {
        if (shown) hideSupplementary(section, header);
        return;
    }
    Ref<UIView>& view = header ? s.headerView : s.footerView;
    if (!shown) {
        // A view made by headerHeightFor() is used first. If there is none to show, the space
        // stays empty and `shown` stays false, so the question is put again on the next pass.
        if (!view) view = makeSupplementary(section, header);
        if (!view) return;
        view->setFrame(rect);
        // Set before the delegate call, so headerViewForSection() or footerViewForSection()
        // already returns the view from inside it.
        shown = true;
        if (auto d = delegate()) {
            if (header)
                d->willDisplayHeaderView(*this, *view, section);
            else
                d->willDisplayFooterView(*this, *view, section);
        }
        addSubview(view);
        view->setNeedsLayout();
        return;
    }
    if (view) view->setFrame(rect);
}

void UITableView::layoutFixedViews() {
    const CGFloat width = bounds().size.width;
    // The table takes the width; the height stays the view's own, so a
    // screen can grow it and then assign it again for the rows to follow.
    if (tableHeaderView_)
        tableHeaderView_->setFrame(CGRectMake(0, 0, width, tableHeaderView_->frame().size.height));
    // contentHeight_ includes the footer, so it is measured back from the end: 600 of content with
    // a footer of 50 puts it at 550.
    if (tableFooterView_)
        tableFooterView_->setFrame(CGRectMake(0, contentHeight_ - tableFooterHeight_, width,
                                              tableFooterView_->frame().size.height));
    // The bounds move with the scroll offset, so taking them as the frame keeps the background
    // still behind the moving rows.
    if (backgroundView_) backgroundView_->setFrame(bounds());
}

void UITableView::layoutSectionIndex() {
    if (!indexView_) return;
    indexView_->setHidden(indexTitles_.empty());
    if (indexTitles_.empty()) return;
    const UIEdgeInsets inset = adjustedContentInset();
    const CGRect b = bounds();
    const CGFloat visibleHeight = std::max<CGFloat>(0, b.size.height - inset.top - inset.bottom);
    CGSize size = indexView_->bounds().size;
    // A size the screen chose stays; otherwise the strip runs the visible
    // height.
    if (size.width == indexSizeSetByTable_.width && size.height == indexSizeSetByTable_.height) {
        size.height = visibleHeight;
        indexView_->setBounds(CGRectMake(0, 0, size.width, size.height));
        indexSizeSetByTable_ = size;
    }
    // With bounds starting at y 100, a height of 600 and insets of 64 and 34, the visible height
    // is 502 and the centre lies at 100 + 64 + 251 = 415. Starting from the bounds origin keeps
    // the strip in place while the rows scroll.
    indexView_->setCenter(
        CGPointMake(CGRectGetMaxX(b) - size.width / 2, b.origin.y + inset.top + visibleHeight / 2));
    if (subviews().back() != indexView_) bringSubviewToFront(indexView_);
}

// ---- Queries ----

Ref<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) {
    // Lays out at once if the model or geometry is stale, so the answer fits the current data. A
    // row that is off screen gives null even though it exists.
    if (reloadPending_ || geometryDirty_) layoutTable();
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<Ref<UITableViewCell>> UITableView::visibleCells() {
    if (reloadPending_ || geometryDirty_) layoutTable();
    std::vector<Ref<UITableViewCell>> out;
    out.reserve(visible_.size());
    for (auto& [path, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() {
    if (reloadPending_ || geometryDirty_) layoutTable();
    std::vector<NSIndexPath> out;
    out.reserve(visible_.size());
    for (auto& [path, cell] : visible_) out.push_back(path);
    return out;
}

// Searches just the displayed cells and, unlike the queries above, runs no layout first: with a
// reload pending it answers with the path from the last pass.
std::optional<NSIndexPath> UITableView::indexPathForCell(const Ref<UITableViewCell>& cell) {
    if (!cell) return std::nullopt;
    for (auto& [path, shown] : visible_)
        if (shown == cell) return path;
    return std::nullopt;
}

Ref<UIView> UITableView::headerViewForSection(int64_t section) {
    ensureModel();
    if (section < 0 || section >= int64_t(sections_.size())) return nullptr;
    const Section& s = sections_[size_t(section)];
    // A view made ahead for sizing but not yet displayed is not handed out.
    return s.headerShown ? s.headerView : nullptr;
}

Ref<UIView> UITableView::footerViewForSection(int64_t section) {
    ensureModel();
    if (section < 0 || section >= int64_t(sections_.size())) return nullptr;
    const Section& s = sections_[size_t(section)];
    return s.footerShown ? s.footerView : nullptr;
}

// ---- Scrolling ----

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& indexPath,
                                         UITableViewScrollPosition position, bool animated) {
    if (PF_REQUIRE_MAIN("UITableView.scrollToRowAtIndexPath")) return;
    ensureModel();
    if (!validPath(indexPath)) {
        NSAssert(false, "row %lld of section %lld does not exist",
                 static_cast<long long>(indexPath.row), static_cast<long long>(indexPath.section));
        return;
    }
    // Worked out afresh on each call, because layout can change the row's rectangle and the
    // content limits between calls.
    auto target = [&]() {
        const CGRect r = rowRect(indexPath);
        const UIEdgeInsets in = adjustedContentInset();
        const CGFloat h = bounds().size.height;
        const CGFloat now = contentOffset().y;
        const CGFloat topY = r.origin.y - in.top;
        const CGFloat bottomY = CGRectGetMaxY(r) - h + in.bottom;
        CGFloat y = now;
        switch (position) {
            case UITableViewScrollPosition::Top:
                y = topY;
                break;
            case UITableViewScrollPosition::Middle:
                // Centres the row between the insets: for a row at 1000 of height 50, a view of
                // 600 and insets of 64 and 34, y is 1000 - 64 - (502 - 50) / 2 = 710.
                y = r.origin.y - in.top - (h - in.top - in.bottom - r.size.height) / 2;
                break;
            case UITableViewScrollPosition::Bottom:
                y = bottomY;
                break;
            case UITableViewScrollPosition::None:
                // Least movement: already whole on screen stays put.
                if (topY < now)
                    y = topY;
                else if (bottomY > now)
                    y = bottomY;
                break;
        }
        // Rows near either end cannot always reach the wanted position; the clamp keeps the offset
        // within the scrollable range.
        const CGFloat minY = minimumContentOffset().y;
        const CGFloat maxY = maximumContentOffset().y;
        return CGPointMake(contentOffset().x, std::clamp(y, minY, maxY));
    };
    // An animated scroll aims once, using the heights known now, estimates included.
    if (animated) {
        setContentOffset(target(), true);
        return;
    }
    // Rows measured on arrival move the target; follow it until it holds.
    for (int i = 0; i < 4; ++i) {
        const CGPoint t = target();
        // Each jump lays out the rows it reaches. If a row brought to the bottom was estimated at
        // 44 and measures 80, its target moves down by 36 and the next turn corrects it. The loop
        // is bounded in case the target keeps moving.
        if (t.y == contentOffset().y) break;
        setContentOffset(t);
    }
}
