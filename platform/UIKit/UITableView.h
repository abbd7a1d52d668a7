#pragma once
// A scroll view of rows in sections. The data source says how many rows
// there are and makes their cells; the delegate answers heights, header
// and footer views and hears display and selection. Only the rows on
// screen have cells: a cell that scrolls away goes back to the reuse pool
// of its identifier, and dequeueReusableCellWithIdentifier hands it out
// again after prepareForReuse.
//
// Counts and heights are read lazily: reloadData marks the table, and the
// next layout or query reads everything afresh, so a count asked right
// after the data changed is current. Heights follow these rules:
//   - estimatedRowHeight 0 (and no estimatedHeightForRowAtIndexPath): every
//     row's height is asked at reload; otherwise rows carry their estimate
//     until they come on screen, and are measured then;
//   - a row's height is the delegate's heightForRowAtIndexPath, else (for
//     rowHeight UITableViewAutomaticDimension) the height its configured
//     cell's constraints give at the table's width, plus one pixel for the
//     separator, else rowHeight;
//   - a section header is the delegate's height, else sectionHeaderHeight
//     when there is a header view or title (always in grouped style), else
//     nothing; footers likewise.
// Plain-style headers stay pinned to the top while their rows are under
// them. Every mutator belongs to the main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "UIKit/UITableViewProtocols.h"

class UITableViewCell;
class UITableViewHeaderFooterView;
class UITableViewIndex;
class UINib;
class UITouch;
class UIButton;
class NSTimer;

// Posted with the table as its object when reloadData is called and when a
// batch of row or section changes is about to be applied: whatever keeps
// heights or other facts by index path outside the table is stale from then
// on, and the table asks again right after.
inline constexpr const char* UITableViewDataWillChangeNotification =
    "UITableViewDataWillChangeNotification";

class UITableView : public UIScrollView {
    PF_CLASS(UITableView, UIScrollView)
  public:
    UITableView();
    ~UITableView() override;

    // Plain style.
    void initWithFrame(CGRect frame) override;
    virtual void initWithFrame(CGRect frame, UITableViewStyle style);
    UITableViewStyle style() const { return style_; }
    // Whether section headers of a plain-style table stick to the top while
    // their rows pass beneath. A subclass answers false to let them scroll
    // away with the rows.
    virtual bool allowsHeaderViewsToFloat() const { return true; }

    Ref<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(Weak<UITableViewDataSource> dataSource);
    // Also the scroll view's delegate.
    Ref<UITableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<UITableViewDelegate> delegate);

    // ---- Heights ----
    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);
    CGFloat estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(CGFloat height);
    CGFloat sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(CGFloat height);
    CGFloat sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(CGFloat height);
    CGFloat estimatedSectionHeaderHeight() const { return estimatedSectionHeaderHeight_; }
    void setEstimatedSectionHeaderHeight(CGFloat height);

    // ---- Appearance ----
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    UIEdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(UIEdgeInsets inset);
    UIColor separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const UIColor& color);
    // Above the first section, as wide as the table. Its height is read
    // when it is assigned: a screen that changes it assigns the view again.
    const Ref<UIView>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(Ref<UIView> view);
    const Ref<UIView>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(Ref<UIView> view);
    // Fills the visible area behind everything.
    const Ref<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(Ref<UIView> view);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    void setEditing(bool editing, bool animated);

    // ---- Section index ----
    // The strip of titles at the right edge, shown while the data source
    // answers sectionIndexTitlesForTableView. Screens may set its font and
    // bounds; the table keeps it at the right edge of the visible area.
    Ref<UITableViewIndex> sectionIndexView();
    std::optional<UIColor> sectionIndexColor() const { return sectionIndexColor_; }
    void setSectionIndexColor(std::optional<UIColor> color);
    std::optional<UIColor> sectionIndexBackgroundColor() const { return sectionIndexBackground_; }
    void setSectionIndexBackgroundColor(std::optional<UIColor> color);

    // ---- Registration and reuse ----
    void registerClassForCellReuseIdentifier(const ClassInfo& cellClass,
                                             const std::string& identifier);
    void registerNib(const Ref<UINib>& nib, const std::string& identifier);
    void registerClassForHeaderFooterViewReuseIdentifier(const ClassInfo& viewClass,
                                                         const std::string& identifier);
    // A free cell of `identifier`, else a new one when a class or nib is
    // registered for it, else nullptr.
    Ref<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The same, but an unregistered identifier with no free cell is a
    // programming error: it is reported to the assertion handler and
    // nullptr comes back.
    Ref<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                           const NSIndexPath& indexPath);
    Ref<UITableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(
        const std::string& identifier);

    // ---- Data and updates ----
    // Lazy: the counts and heights are read at the next layout or query.
    void reloadData();
    // Changes between these two are checked and applied together at the
    // outermost endUpdates. Each count must then equal the old one plus
    // what was inserted minus what was deleted; a table whose data source
    // disagrees reports it to the assertion handler and reloads.
    void beginUpdates();
    void endUpdates();
    // Rows deleted or reloaded are given by their old paths, inserted ones
    // by their new paths. Outside begin/endUpdates each is its own update.
    void insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                UITableViewRowAnimation animation);
    void insertSections(const std::vector<int64_t>& sections, UITableViewRowAnimation animation);
    void deleteSections(const std::vector<int64_t>& sections, UITableViewRowAnimation animation);
    void reloadSections(const std::vector<int64_t>& sections, UITableViewRowAnimation animation);

    // What the update calls asked for, in order, with their animations (the
    // last 64): there are no row animations to look at, so this is what
    // shows a screen picked the one it meant.
    struct RecordedUpdate {
        enum class Kind {
            InsertRows,
            DeleteRows,
            ReloadRows,
            InsertSections,
            DeleteSections,
            ReloadSections
        };
        Kind kind;
        std::vector<NSIndexPath> rows;
        std::vector<int64_t> sections;
        UITableViewRowAnimation animation;
    };
    const std::vector<RecordedUpdate>& recordedUpdates() const { return recorded_; }
    void clearRecordedUpdates() { recorded_.clear(); }

    // ---- Queries ----
    int64_t numberOfSections();
    int64_t numberOfRowsInSection(int64_t section);
    // The cell of a row on screen, else nullptr.
    Ref<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath);
    // In row order.
    std::vector<Ref<UITableViewCell>> visibleCells();
    std::vector<NSIndexPath> indexPathsForVisibleRows();
    std::optional<NSIndexPath> indexPathForCell(const Ref<UITableViewCell>& cell);
    // `point` in the table's (content) coordinates.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);
    // Content coordinates; CGRectZero for a row that does not exist.
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
    // Where the header sits without pinning.
    CGRect rectForHeaderInSection(int64_t section);
    CGRect rectForFooterInSection(int64_t section);
    // The header or footer view on screen, else nullptr.
    Ref<UIView> headerViewForSection(int64_t section);
    Ref<UIView> footerViewForSection(int64_t section);

    // ---- Scrolling and selection ----
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position,
                                bool animated);
    // From code: no delegate calls.
    void selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                              UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }

    // The row whose delete button shows, if any (swipe-to-delete).
    std::optional<NSIndexPath> indexPathForDeleteConfirmation() const { return deleting_; }

    // ---- UIView ----
    void layoutSubviews() override;
    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

    // A touch on the index title at `index` (the index view calls it).
    void sectionIndexTouched(int64_t index);

    // Touch-down waits this long before highlighting, so a touch that turns
    // into a scroll never lights a row.
    static constexpr double kHighlightDelay = 0.1;
    // A horizontal drag at least this long to the left shows the delete
    // button.
    static constexpr CGFloat kSwipeToDeleteDistance = 30;

  protected:
    void contentOffsetDidChange() override;
    // A sideways drag is the table's, though its content only moves up and
    // down, over a row that can be swiped to delete or when no enclosing
    // scroll view moves sideways.
    bool keepsDragAlongFixedAxis(CGPoint point, bool sideways) override;

  private:
    struct Section {
        int64_t rows = 0;
        CGFloat header = 0;
        CGFloat footer = 0;
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
        // Views asked for and not yet shown, or shown now.
        Ref<UIView> headerView;
        Ref<UIView> footerView;
        bool headerShown = false;
        bool footerShown = false;
        std::vector<CGFloat> heights;
        std::vector<char> measured;
        // prefix[i]: the top of row i from the first row's top; one more
        // entry than rows.
        std::vector<CGFloat> prefix;
        CGFloat top = 0;      // header top
        CGFloat rowsTop = 0;  // first row's top
        CGFloat rowsEnd = 0;  // footer top
        CGFloat bottom = 0;
    };
    // For an update: where a new row was before (nullopt: new or reloaded).
    using CarryOver = std::function<std::optional<NSIndexPath>(const NSIndexPath& newPath)>;
    struct PendingUpdates;

    // ---- Model and heights (UITableViewHeights.cpp) ----
    void ensureModel();
    // Posts UITableViewDataWillChangeNotification.
    void postDataWillChange();
    // Reads counts, titles and heights afresh; `carry` keeps the measured
    // heights of rows that only moved.
    void rebuildModel(const CarryOver& carry);
    void updateGeometry();
    CGFloat headerHeightFor(Section& s, int64_t section, bool header);
    // The real height of a row; `cell` makes (or gives) its configured cell
    // when the height has to come from constraints. The caller shows or
    // pools that cell.
    CGFloat realHeightForRow(const NSIndexPath& path,
                             const std::function<Ref<UITableViewCell>()>& cell);
    CGFloat fittingHeight(const Ref<UITableViewCell>& cell);
    bool validPath(const NSIndexPath& path) const;
    CGRect rowRect(const NSIndexPath& path) const;
    CGRect pinnedHeaderRect(int64_t section) const;
    std::vector<NSIndexPath> rowsIn(CGFloat top, CGFloat bottom) const;

    // ---- Layout and reuse (UITableViewLayout.cpp) ----
    void layoutTable();
    Ref<UITableViewCell> obtainCell(const NSIndexPath& path);
    void enqueueCell(const Ref<UITableViewCell>& cell);
    void endDisplayingAllCells();
    void layoutSupplementary(int64_t section, bool header, CGRect visible);
    void hideSupplementary(int64_t section, bool header);
    Ref<UIView> makeSupplementary(int64_t section, bool header);
    void configureSeparator(UITableViewCell& cell);
    void layoutSectionIndex();
    void layoutFixedViews();
    Ref<UITableViewCell> makeCell(const std::string& identifier);

    // ---- Updates (UITableViewUpdates.cpp) ----
    void record(RecordedUpdate::Kind kind, std::vector<NSIndexPath> rows,
                std::vector<int64_t> sections, UITableViewRowAnimation animation);
    void applyUpdates();

    // ---- Selection and editing (UITableViewSelection.cpp) ----
    void beginHighlight(const NSIndexPath& path);
    void setRowHighlighted(const std::optional<NSIndexPath>& path);
    void selectFromTouch(const NSIndexPath& path);
    void deselectFromTouch(const NSIndexPath& path);
    void cancelTouchSelection();
    bool offersSwipeToDelete(const NSIndexPath& path);
    void handleSwipe(UIPanGestureRecognizer* pan);
    void showDeleteConfirmation(const NSIndexPath& path);
    void hideDeleteConfirmation();
    void deleteButtonTapped(UIButton* button);
    bool pointInShownHeader(CGPoint point) const;

    UITableViewStyle style_ = UITableViewStyle::Plain;
    Weak<UITableViewDataSource> dataSource_;
    Weak<UITableViewDelegate> delegate_;

    CGFloat rowHeight_ = 44;
    CGFloat estimatedRowHeight_ = 0;
    CGFloat sectionHeaderHeight_ = 28;
    CGFloat sectionFooterHeight_ = 28;
    CGFloat estimatedSectionHeaderHeight_ = 0;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyle::SingleLine;
    UIEdgeInsets separatorInset_{0, 15, 0, 0};
    UIColor separatorColor_ = UIColor::colorWithRed(0.78, 0.78, 0.8, 1);
    Ref<UIView> tableHeaderView_;
    Ref<UIView> tableFooterView_;
    CGFloat tableHeaderHeight_ = 0;
    CGFloat tableFooterHeight_ = 0;
    Ref<UIView> backgroundView_;
    bool allowsSelection_ = true;
    bool editing_ = false;

    Ref<UITableViewIndex> indexView_;
    std::vector<std::string> indexTitles_;
    std::optional<UIColor> sectionIndexColor_;
    std::optional<UIColor> sectionIndexBackground_;
    CGSize indexSizeSetByTable_{};

    std::unordered_map<std::string, const ClassInfo*> cellClasses_;
    std::unordered_map<std::string, Ref<UINib>> cellNibs_;
    std::unordered_map<std::string, const ClassInfo*> headerFooterClasses_;
    std::unordered_map<std::string, std::vector<Ref<UITableViewCell>>> cellPool_;
    std::unordered_map<std::string, std::vector<Ref<UITableViewHeaderFooterView>>>
        headerFooterPool_;

    bool reloadPending_ = true;
    bool geometryDirty_ = true;
    bool inLayout_ = false;
    std::vector<Section> sections_;
    std::map<NSIndexPath, Ref<UITableViewCell>> visible_;
    CGFloat contentHeight_ = 0;
    CGFloat modelWidth_ = 0;

    int updateDepth_ = 0;
    std::unique_ptr<PendingUpdates> pending_;
    std::vector<RecordedUpdate> recorded_;

    std::optional<NSIndexPath> selected_;
    std::optional<NSIndexPath> highlighted_;
    // The row a finger went down on, until it lifts or is cancelled.
    std::optional<NSIndexPath> touchRow_;
    CGPoint touchStart_{};  // window coordinates
    Ref<NSTimer> highlightTimer_;
    std::optional<NSIndexPath> deleting_;
    CGPoint swipeStart_{};
};
