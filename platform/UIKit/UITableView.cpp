// Set-up, appearance, registration and reuse of the table.
#include "UIKit/UITableView.h"

#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "UIKit/UINib.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewHeaderFooterView.h"
#include "UIKit/UITableViewIndex.h"
#include "UIKit/UITableViewUpdates.h"

#define PF_TABLE_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

UITableView::UITableView() = default;

UITableView::~UITableView() {
    // A run loop holds its scheduled timers itself, so a pending one would otherwise outlive the
    // table and still fire.
    if (highlightTimer_) highlightTimer_->invalidate();
}

void UITableView::initWithFrame(CGRect frame) {
    initWithFrame(frame, UITableViewStyle::Plain);
}

void UITableView::initWithFrame(CGRect frame, UITableViewStyle style) {
    style_ = style;
    // Grouped tables replace the 28-point default heights; plain ones keep them.
    if (style == UITableViewStyle::Grouped) {
        sectionHeaderHeight_ = 18;
        sectionFooterHeight_ = 18;
    }
    UIScrollView::initWithFrame(frame);
    setBackgroundColor(style == UITableViewStyle::Grouped ? UIColor::colorWithWhite(0.94, 1)
                                                          : UIColor::whiteColor());
    setAlwaysBounceVertical(true);
    // The swipe to delete rides on the scroll view's own pan: a drag that
    // runs sideways on a table that only scrolls up and down moves nothing,
    // and its end says where the finger went.
    if (auto me = weakFrom(this).lock())
        panGestureRecognizer()->addTarget(me, &UITableView::handleSwipe);
}

void UITableView::setDataSource(Weak<UITableViewDataSource> dataSource) {
    PF_TABLE_MUTATOR("UITableView.setDataSource");
    dataSource_ = std::move(dataSource);
    reloadData();
}

void UITableView::setDelegate(Weak<UITableViewDelegate> delegate) {
    PF_TABLE_MUTATOR("UITableView.setDelegate");
    // The base class gets its copy first, because the move on the next line leaves the local
    // reference empty.
    UIScrollView::setDelegate(Weak<UIScrollViewDelegate>(delegate));
    delegate_ = std::move(delegate);
    // Heights and header views come from the delegate.
    reloadData();
}

void UITableView::setRowHeight(CGFloat height) {
    PF_TABLE_MUTATOR("UITableView.setRowHeight");
    rowHeight_ = height;
    reloadData();
}

void UITableView::setEstimatedRowHeight(CGFloat height) {
    PF_TABLE_MUTATOR("UITableView.setEstimatedRowHeight");
    // A negative estimate is stored as 0, which means none: -1 becomes 0, 60 stays 60.
    estimatedRowHeight_ = height < 0 ? 0 : height;
    reloadData();
}

void UITableView::setSectionHeaderHeight(CGFloat height) {
    PF_TABLE_MUTATOR("UITableView.setSectionHeaderHeight");
    sectionHeaderHeight_ = height;
    reloadData();
}

void UITableView::setSectionFooterHeight(CGFloat height) {
    PF_TABLE_MUTATOR("UITableView.setSectionFooterHeight");
    sectionFooterHeight_ = height;
    reloadData();
}

void UITableView::setEstimatedSectionHeaderHeight(CGFloat height) {
    PF_TABLE_MUTATOR("UITableView.setEstimatedSectionHeaderHeight");
    estimatedSectionHeaderHeight_ = height;
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    PF_TABLE_MUTATOR("UITableView.setSeparatorStyle");
    separatorStyle_ = style;
    reloadData();
}

void UITableView::setSeparatorInset(UIEdgeInsets inset) {
    PF_TABLE_MUTATOR("UITableView.setSeparatorInset");
    separatorInset_ = inset;
    // An inset changes no height, so the cells on screen are restyled in place and the model is
    // left as it is.
    for (auto& [path, cell] : visible_) configureSeparator(*cell);
}

void UITableView::setSeparatorColor(const UIColor& color) {
    PF_TABLE_MUTATOR("UITableView.setSeparatorColor");
    separatorColor_ = color;
    for (auto& [path, cell] : visible_) configureSeparator(*cell);
}

void UITableView::setTableHeaderView(Ref<UIView> view) {
    PF_TABLE_MUTATOR("UITableView.setTableHeaderView");
    // Only a different view is taken out; assigning the same one again to report a new height
    // skips this.
    if (tableHeaderView_ && tableHeaderView_ != view) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    // Read now and only now: assigning again is how a screen says the
    // height changed.
    tableHeaderHeight_ = tableHeaderView_ ? tableHeaderView_->frame().size.height : 0;
    // A background view holds index 0, so the header goes to 1, in front of it and behind the
    // subviews that follow.
    if (tableHeaderView_) insertSubviewAtIndex(tableHeaderView_, backgroundView_ ? 1 : 0);
    // Marks positions, not the row model, as stale: a header going from 50 to 80 points moves the
    // sections below it by 30, while the row counts still hold.
    geometryDirty_ = true;
    setNeedsLayout();
}

void UITableView::setTableFooterView(Ref<UIView> view) {
    PF_TABLE_MUTATOR("UITableView.setTableFooterView");
    if (tableFooterView_ && tableFooterView_ != view) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    // Read at assignment like the header's, so a resized footer has to be assigned again.
    tableFooterHeight_ = tableFooterView_ ? tableFooterView_->frame().size.height : 0;
    if (tableFooterView_) insertSubviewAtIndex(tableFooterView_, backgroundView_ ? 1 : 0);
    geometryDirty_ = true;
    setNeedsLayout();
}

void UITableView::setBackgroundView(Ref<UIView> view) {
    PF_TABLE_MUTATOR("UITableView.setBackgroundView");
    // Taken out even when the same view comes back, since it is then put in again at index 0,
    // behind everything.
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

void UITableView::setAllowsSelection(bool allows) {
    PF_TABLE_MUTATOR("UITableView.setAllowsSelection");
    allowsSelection_ = allows;
    // Switching selection off also clears a selection made earlier; switching it on brings none
    // back.
    if (!allows && selected_) deselectRowAtIndexPath(*selected_, false);
}

void UITableView::setEditing(bool editing, bool animated) {
    PF_TABLE_MUTATOR("UITableView.setEditing");
    editing_ = editing;
    // A delete button left open by a swipe closes when editing ends; turning editing on leaves it.
    if (!editing) hideDeleteConfirmation();
}

Ref<UITableViewIndex> UITableView::sectionIndexView() {
    if (!indexView_) {
        // Made on first request. Titles and colours set before then wait in the table's fields and
        // are applied here.
        indexView_ = alloc<UITableViewIndex>();
        indexView_->initWithFrame(
            CGRectMake(0, 0, UITableViewIndex::kDefaultWidth, bounds().size.height));
        // A weak reference, since the table owns the index view and a strong one back would be a
        // cycle.
        indexView_->setTable(weakFrom(this));
        indexView_->setTitles(indexTitles_);
        if (sectionIndexColor_) indexView_->setTextColor(*sectionIndexColor_);
        indexView_->setBackgroundColor(sectionIndexBackground_);
        indexSizeSetByTable_ = indexView_->bounds().size;
        addSubview(indexView_);
        setNeedsLayout();
    }
    return indexView_;
}

void UITableView::setSectionIndexColor(std::optional<UIColor> color) {
    PF_TABLE_MUTATOR("UITableView.setSectionIndexColor");
    sectionIndexColor_ = color;
    if (indexView_ && color) indexView_->setTextColor(*color);
}

void UITableView::setSectionIndexBackgroundColor(std::optional<UIColor> color) {
    PF_TABLE_MUTATOR("UITableView.setSectionIndexBackgroundColor");
    sectionIndexBackground_ = color;
    if (indexView_) indexView_->setBackgroundColor(color);
}

// ---- Registration and reuse ----

void UITableView::registerClassForCellReuseIdentifier(const ClassInfo& cellClass,
                                                      const std::string& identifier) {
    PF_TABLE_MUTATOR("UITableView.registerClass");
    // makeCell creates cells through this class info, so it needs a factory, and its objects have
    // to cast to UITableViewCell.
    NSParameterAssert(cellClass.isSubclassOf(UITableViewCell::classInfo()) &&
                      cellClass.hasFactory());
    // An identifier has a class or a nib, not both; the latest registration wins.
    cellNibs_.erase(identifier);
    // Keeps a pointer, not a copy: the class info has to outlive the table.
    cellClasses_[identifier] = &cellClass;
}

void UITableView::registerNib(const Ref<UINib>& nib, const std::string& identifier) {
    PF_TABLE_MUTATOR("UITableView.registerNib");
    // Needed because makeCell looks for a class first, so one left here would hide the nib. With a
    // null nib the identifier ends up with neither.
    cellClasses_.erase(identifier);
    if (nib)
        cellNibs_[identifier] = nib;
    else
        cellNibs_.erase(identifier);
}

void UITableView::registerClassForHeaderFooterViewReuseIdentifier(const ClassInfo& viewClass,
                                                                  const std::string& identifier) {
    PF_TABLE_MUTATOR("UITableView.registerClassForHeaderFooterView");
    NSParameterAssert(viewClass.isSubclassOf(UITableViewHeaderFooterView::classInfo()) &&
                      viewClass.hasFactory());
    headerFooterClasses_[identifier] = &viewClass;
}

Ref<UITableViewCell> UITableView::makeCell(const std::string& identifier) {
    if (auto it = cellClasses_.find(identifier); it != cellClasses_.end()) {
        auto cell = std::dynamic_pointer_cast<UITableViewCell>(it->second->alloc());
        if (!cell) return nullptr;
        cell->initWithStyle(UITableViewCellStyle::Default, identifier);
        return cell;
    }
    if (auto it = cellNibs_.find(identifier); it != cellNibs_.end()) {
        // The nib sends awakeFromNib; the identifier comes after, through
        // the overridable setter.
        for (const auto& object : it->second->instantiateWithOwner(nullptr)) {
            // The first cell among the nib's objects is used; the others are passed over.
            if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(object)) {
                cell->setReuseIdentifier(identifier);
                return cell;
            }
        }
        // Reached when the nib had no cell at all; if the handler lets execution go on, the caller
        // gets nullptr.
        NSAssert(false, "the nib registered for \"%s\" holds no UITableViewCell",
                 identifier.c_str());
    }
    return nullptr;
}

Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    if (PF_REQUIRE_MAIN("UITableView.dequeueReusableCellWithIdentifier")) return nullptr;
    // The cell freed last goes out first: a pool of {A, B} gives B and keeps {A}. Free cells come
    // before makeCell, so a new registration does not affect those already pooled.
    if (auto it = cellPool_.find(identifier); it != cellPool_.end() && !it->second.empty()) {
        Ref<UITableViewCell> cell = std::move(it->second.back());
        // The move leaves an empty reference in the slot, which a later call would otherwise pick
        // up and dereference.
        it->second.pop_back();
        // Cells fresh from makeCell skip this, having no earlier row to clear away.
        cell->prepareForReuse();
        return cell;
    }
    return makeCell(identifier);
}

Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                    const NSIndexPath& indexPath) {
    auto cell = dequeueReusableCellWithIdentifier(identifier);
    NSAssert(cell != nullptr,
             "unable to dequeue a cell with identifier \"%s\": register a class or a nib for it",
             identifier.c_str());
    return cell;
}

Ref<UITableViewHeaderFooterView> UITableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier) {
    if (PF_REQUIRE_MAIN("UITableView.dequeueReusableHeaderFooterViewWithIdentifier"))
        return nullptr;
    if (auto it = headerFooterPool_.find(identifier);
        it != headerFooterPool_.end() && !it->second.empty()) {
        auto view = std::move(it->second.back());
        it->second.pop_back();
        view->prepareForReuse();
        return view;
    }
    auto it = headerFooterClasses_.find(identifier);
    // No nib route and no assertion here: an unregistered identifier with an empty pool gives
    // nullptr, and the caller has to check.
    if (it == headerFooterClasses_.end()) return nullptr;
    auto view = std::dynamic_pointer_cast<UITableViewHeaderFooterView>(it->second->alloc());
    if (view) view->initWithReuseIdentifier(identifier);
    return view;
}

void UITableView::enqueueCell(const Ref<UITableViewCell>& cell) {
    cell->removeFromSuperview();
    // A cell without an identifier is let go rather than pooled. The others wait in the pool until
    // a dequeue calls prepareForReuse on them.
    if (!cell->reuseIdentifier().empty()) cellPool_[cell->reuseIdentifier()].push_back(cell);
}
