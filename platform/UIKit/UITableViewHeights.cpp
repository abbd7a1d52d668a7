// The table's model: counts, titles and heights per section, and the
// geometry made from them.
#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewIndex.h"

namespace {
// What a row is given when its constraints say nothing about its height.
constexpr CGFloat kTableFallbackRowHeight = 44;
}  // namespace

// Only marks the model stale; the rebuild waits for the next layout or query that reaches
// ensureModel(), so several reloads in a row cost one rebuild. The notification goes out before
// the flag is set, so with no earlier reload pending an observer can still read the old rows.
void UITableView::reloadData() {
    if (PF_REQUIRE_MAIN("UITableView.reloadData")) return;
    postDataWillChange();
    reloadPending_ = true;
    setNeedsLayout();
}

void UITableView::postDataWillChange() {
    // A table still being made has no owner yet, so nobody can observe it.
    if (auto me = weakFrom(this).lock())
        NSNotificationCenter::defaultCenter()->postNotificationName(
            UITableViewDataWillChangeNotification, NotificationObject{Ref<NSObject>(me)});
}

// The order matters: rebuildModel() leaves the geometry dirty, so the second test must come after
// it for the new heights to get their positions.
void UITableView::ensureModel() {
    if (reloadPending_) rebuildModel(nullptr);
    if (geometryDirty_) updateGeometry();
}

bool UITableView::validPath(const NSIndexPath& path) const {
    return path.section >= 0 && path.section < int64_t(sections_.size()) && path.row >= 0 &&
           path.row < sections_[size_t(path.section)].rows;
}

// Works out the height and, on the way, fills in the section's title and sometimes its view. A
// delegate answer of zero or more wins; a negative one falls through to the table's standard
// height, itself never taken below zero.
CGFloat UITableView::headerHeightFor(Section& s, int64_t section, bool header) {
    auto d = delegate();
    auto ds = dataSource();
    std::optional<CGFloat> answered;
    if (d)
        answered = header ? d->heightForHeaderInSection(*this, section)
                          : d->heightForFooterInSection(*this, section);
    // Asked even when the delegate has already fixed the height, because makeSupplementary() later
    // reads the stored title to build the view.
    if (ds) {
        if (header)
            s.headerTitle = ds->titleForHeaderInSection(*this, section);
        else
            s.footerTitle = ds->titleForFooterInSection(*this, section);
    }
    if (answered && *answered >= 0) return *answered;
    const CGFloat standard = header ? sectionHeaderHeight_ : sectionFooterHeight_;
    // A grouped section keeps the standard height even without a title or a view.
    if (style_ == UITableViewStyle::Grouped) return std::max<CGFloat>(standard, 0);
    if (header ? s.headerTitle.has_value() : s.footerTitle.has_value())
        return std::max<CGFloat>(standard, 0);
    // A plain section shows a header only for a view or a title; the view
    // asked for here is the one shown later.
    Ref<UIView> view = makeSupplementary(section, header);
    (header ? s.headerView : s.footerView) = view;
    return view ? std::max<CGFloat>(standard, 0) : 0;
}

// Replaces the whole model. `carry` maps a new path to the old path whose height it inherits, or
// to nothing for a row to be sized afresh; a null `carry` is a full reload. An old path it returns
// must exist in the old model, since it indexes `old` without a check.
void UITableView::rebuildModel(const CarryOver& carry) {
    // Cleared before any callback runs, so a data source that queries the table during the rebuild
    // does not start a second one through ensureModel().
    reloadPending_ = false;
    // Everything on screen belongs to the old model.
    endDisplayingAllCells();
    // Must run before the sections are moved away: hideSupplementary() finds the views in
    // sections_ and returns reusable ones to their pool.
    for (int64_t i = 0; i < int64_t(sections_.size()); ++i) {
        hideSupplementary(i, true);
        hideSupplementary(i, false);
    }
    hideDeleteConfirmation();
    std::vector<Section> old = std::move(sections_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before being
    // resized.
    sections_.clear();
    // On a full reload old paths may name other rows or none, so the state tied to them is
    // dropped. With a mapping it is left untouched here.
    if (!carry) {
        selected_.reset();
        highlighted_.reset();
        touchRow_.reset();
    }

    auto ds = dataSource();
    auto d = delegate();
    // The width these heights belong to; layoutTable() compares it with the current one to notice
    // when automatic heights have gone stale.
    modelWidth_ = bounds().size.width;
    // A data source that gives no section count gets one section, and a negative count becomes
    // zero. Without a data source the count is zero, which is why the loop below can use `ds`
    // unchecked.
    const int64_t count =
        ds ? std::max<int64_t>(0, ds->numberOfSectionsInTableView(*this).value_or(1)) : 0;
    // Sized in full before the loop, since makeSupplementary() indexes sections_ while a section
    // is being filled, and growing the vector later would invalidate `s`.
    sections_.resize(size_t(count));
    for (int64_t si = 0; si < count; ++si) {
        Section& s = sections_[size_t(si)];
        s.rows = std::max<int64_t>(0, ds->numberOfRowsInSection(*this, si));
        s.header = headerHeightFor(s, si, true);
        s.footer = headerHeightFor(s, si, false);
        s.heights.assign(size_t(s.rows), 0);
        s.measured.assign(size_t(s.rows), 0);
        for (int64_t r = 0; r < s.rows; ++r) {
            const NSIndexPath path{si, r};
            if (carry) {
                if (auto was = carry(path)) {
                    // The measured flag travels with the height, so a carried estimate is still
                    // measured when its row comes on screen.
                    const Section& o = old[size_t(was->section)];
                    s.heights[size_t(r)] = o.heights[size_t(was->row)];
                    s.measured[size_t(r)] = o.measured[size_t(was->row)];
                    continue;
                }
            }
            // The delegate's estimate goes before the table's own. One of zero or less is not
            // replaced by estimatedRowHeight_; the row is sized for real at once. An accepted
            // estimate leaves `measured` at 0, which tells layoutTable() to settle the height
            // later.
            std::optional<CGFloat> estimate;
            if (d) estimate = d->estimatedHeightForRowAtIndexPath(*this, path);
            if (!estimate && estimatedRowHeight_ > 0) estimate = estimatedRowHeight_;
            if (estimate && *estimate > 0) {
                s.heights[size_t(r)] = *estimate;
                continue;
            }
            Ref<UITableViewCell> made;
            // `made` is set only if the height really needs a cell; with a fixed height the
            // callback is not run and no cell is created.
            s.heights[size_t(r)] =
                realHeightForRow(path, [this, path, &made] { return made = obtainCell(path); });
            s.measured[size_t(r)] = 1;
            // A cell made only for measuring goes back to its pool, where the
            // next row picks it up.
            if (made && !made->superview()) enqueueCell(made);
        }
    }
    std::vector<std::string> titles;
    if (ds) titles = ds->sectionIndexTitlesForTableView(*this).value_or(std::vector<std::string>{});
    indexTitles_ = titles;
    // An existing strip is told of an empty list too, so that its old labels go away.
    if (!indexTitles_.empty() || indexView_) sectionIndexView()->setTitles(indexTitles_);
    geometryDirty_ = true;
    setNeedsLayout();
}

// A negative delegate answer asks for automatic sizing even if rowHeight_ is fixed: with
// rowHeight_ at 60, an answer of -1 measures the cell, while no answer at all gives 60.
CGFloat UITableView::realHeightForRow(const NSIndexPath& path,
                                      const std::function<Ref<UITableViewCell>()>& cell) {
    std::optional<CGFloat> answered;
    if (auto d = delegate()) answered = d->heightForRowAtIndexPath(*this, path);
    if (answered && *answered >= 0) return *answered;
    if (!answered && rowHeight_ >= 0) return rowHeight_;
    // Automatic: from the configured cell's constraints. The caller owns
    // the cell: layout keeps it to show the row, so pooling it here would
    // let the next row measured take it over and show its content here.
    return fittingHeight(cell());
}

// Fits the content view at the table's width first and falls back to the cell itself when that
// yields nothing. If neither gives a positive height, the row gets the fallback height, without a
// separator added.
CGFloat UITableView::fittingHeight(const Ref<UITableViewCell>& cell) {
    if (!cell) return kTableFallbackRowHeight;
    const CGFloat width = bounds().size.width;
    cell->setFrame(CGRectMake(0, 0, width, cell->frame().size.height));
    CGFloat h = 0;
    if (const auto& content = cell->contentView())
        h = content
                ->systemLayoutSizeFittingSize(CGSizeMake(width, 0), UILayoutPriorityRequired,
                                              UILayoutPriorityFittingSizeLevel)
                .height;
    if (h <= 0)
        h = cell->systemLayoutSizeFittingSize(CGSizeMake(width, 0), UILayoutPriorityRequired,
                                              UILayoutPriorityFittingSizeLevel)
                .height;
    if (h <= 0) return kTableFallbackRowHeight;
    // Room for the separator line, one device pixel: at scale 2 a fitted height of 43.5 becomes
    // 44.
    if (separatorStyle_ != UITableViewCellSeparatorStyle::None) {
        const CGFloat scale = UIScreen::mainScreen()->scale();
        h += 1 / (scale > 0 ? scale : 1);
    }
    return h;
}

// Turns heights into positions, running down from the table header. With no table header, a
// section header of 30, rows of 44 and 60 and a footer of 10 give rowsTop 30, prefix {0, 44, 104},
// rowsEnd 134 and bottom 144.
void UITableView::updateGeometry() {
    geometryDirty_ = false;
    CGFloat y = tableHeaderView_ ? tableHeaderHeight_ : 0;
    for (Section& s : sections_) {
        s.top = y;
        y += s.header;
        s.rowsTop = y;
        // One entry more than there are rows, so the end of row r is prefix[r + 1] for the last
        // row as well.
        s.prefix.resize(size_t(s.rows) + 1);
        CGFloat acc = 0;
        for (int64_t r = 0; r < s.rows; ++r) {
            s.prefix[size_t(r)] = acc;
            acc += s.heights[size_t(r)];
        }
        s.prefix[size_t(s.rows)] = acc;
        y += acc;
        s.rowsEnd = y;
        y += s.footer;
        s.bottom = y;
    }
    contentHeight_ = y + (tableFooterView_ ? tableFooterHeight_ : 0);
    const CGSize size = CGSizeMake(bounds().size.width, contentHeight_);
    if (contentSize().width != size.width || contentSize().height != size.height)
        setContentSize(size);
}

CGRect UITableView::rowRect(const NSIndexPath& path) const {
    if (!validPath(path)) return CGRectZero;
    const Section& s = sections_[size_t(path.section)];
    return CGRectMake(0, s.rowsTop + s.prefix[size_t(path.row)], bounds().size.width,
                      s.heights[size_t(path.row)]);
}

CGRect UITableView::pinnedHeaderRect(int64_t section) const {
    const Section& s = sections_[size_t(section)];
    CGFloat y = s.top;
    if (style_ == UITableViewStyle::Plain && allowsHeaderViewsToFloat()) {
        // Pinned under the top inset while its rows pass beneath, pushed up
        // by the end of its rows.
        const CGFloat top = contentOffset().y + adjustedContentInset().top;
        // With top 0, a header of 30 and rowsEnd 134, the header sits at 50 when the visible top
        // is 50, but stops at 104 when it is 120 and so slides out with the last row.
        y = std::max(s.top, std::min(top, s.rowsEnd - s.header));
    }
    return CGRectMake(0, y, bounds().size.width, s.header);
}

// Collects rows overlapping the span from `top` to `bottom`; touching an edge does not count. It
// reads the prefix sums, so the geometry must be up to date.
std::vector<NSIndexPath> UITableView::rowsIn(CGFloat top, CGFloat bottom) const {
    std::vector<NSIndexPath> out;
    for (int64_t si = 0; si < int64_t(sections_.size()); ++si) {
        const Section& s = sections_[size_t(si)];
        if (s.rows == 0 || s.rowsEnd <= top || s.rowsTop >= bottom) continue;
        // The last row starting at or above `top`.
        auto first = std::upper_bound(s.prefix.begin(), s.prefix.begin() + s.rows, top - s.rowsTop);
        // With prefix {0, 44, 104} and `top` 50 below rowsTop, the search over the two row starts
        // ends at 2, giving row 1. A `top` above the first row would give -1, hence the clamp to
        // 0.
        int64_t r = std::max<int64_t>(0, int64_t(first - s.prefix.begin()) - 1);
        for (; r < s.rows && s.rowsTop + s.prefix[size_t(r)] < bottom; ++r) {
            // Rows of no height show nothing.
            if (s.heights[size_t(r)] <= 0) continue;
            if (s.rowsTop + s.prefix[size_t(r) + 1] <= top) continue;
            out.push_back({si, r});
        }
    }
    return out;
}

// ---- Queries ----

int64_t UITableView::numberOfSections() {
    ensureModel();
    return int64_t(sections_.size());
}

int64_t UITableView::numberOfRowsInSection(int64_t section) {
    ensureModel();
    if (section < 0 || section >= int64_t(sections_.size())) return 0;
    return sections_[size_t(section)].rows;
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) {
    ensureModel();
    return rowRect(indexPath);
}

// The header's resting place in the content, not where it may currently be pinned.
CGRect UITableView::rectForHeaderInSection(int64_t section) {
    ensureModel();
    if (section < 0 || section >= int64_t(sections_.size())) return CGRectZero;
    const Section& s = sections_[size_t(section)];
    return CGRectMake(0, s.top, bounds().size.width, s.header);
}

CGRect UITableView::rectForFooterInSection(int64_t section) {
    ensureModel();
    if (section < 0 || section >= int64_t(sections_.size())) return CGRectZero;
    const Section& s = sections_[size_t(section)];
    return CGRectMake(0, s.rowsEnd, bounds().size.width, s.footer);
}

// Looks for rows in the thinnest slice the number type allows, starting at the point. A point on
// the border of two rows thus belongs to the lower one, and a point in a header or footer area
// finds none.
std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) {
    ensureModel();
    if (point.x < 0 || point.x >= bounds().size.width) return std::nullopt;
    auto rows = rowsIn(point.y, std::nextafter(point.y, point.y + 1));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}
