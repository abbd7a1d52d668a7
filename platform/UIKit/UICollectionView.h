#pragma once
// A scroll view showing items that its layout places and its data source
// fills. Only the items meeting the visible bounds have cells: scrolling
// hands the cells that leave to a pool per reuse identifier, and the data
// source dequeues them again for the items that come into view.
//
// Counts are read lazily, as a table does: reloadData forgets them and the
// next layout pass or query asks the data source again. Cells appear and
// go at layout passes (after each run-loop turn, or layoutIfNeeded), in
// index-path order, with willDisplayCell before a cell shows and
// didEndDisplayingCell after it went.
//
// A view resting at its start (offset minus the insets) stays there when
// its content insets change, so items inside side insets show that far in.
//
// A tap on an item selects it (asking shouldSelectItemAtIndexPath, then
// telling didSelectItemAtIndexPath); a drag that starts cancels the tap.
// Selecting from code tells the delegate nothing. Every mutator belongs to
// the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/NSIndexPath.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UICollectionViewLayout.h"
#include "UIKit/UIScrollView.h"

class UICollectionView;
class UINib;

class UICollectionViewDataSource {
  public:
    virtual ~UICollectionViewDataSource() = default;
    virtual int64_t numberOfItemsInSection(UICollectionView& collectionView, int64_t section) = 0;
    // Usually a cell from dequeueReusableCellWithReuseIdentifier.
    virtual Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                             const NSIndexPath& indexPath) = 0;
    // No answer means one section.
    virtual std::optional<int64_t> numberOfSectionsInCollectionView(
        UICollectionView& collectionView) {
        return std::nullopt;
    }
};

// Optional answers return std::nullopt when the delegate does not answer;
// notifications default to doing nothing.
class UICollectionViewDelegate : public UIScrollViewDelegate {
  public:
    // No answer allows the selection.
    virtual std::optional<bool> shouldSelectItemAtIndexPath(UICollectionView& collectionView,
                                                            const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual void didSelectItemAtIndexPath(UICollectionView& collectionView,
                                          const NSIndexPath& indexPath) {}
    virtual void didDeselectItemAtIndexPath(UICollectionView& collectionView,
                                            const NSIndexPath& indexPath) {}
    virtual void willDisplayCell(UICollectionView& collectionView,
                                 const Ref<UICollectionViewCell>& cell,
                                 const NSIndexPath& indexPath) {}
    virtual void didEndDisplayingCell(UICollectionView& collectionView,
                                      const Ref<UICollectionViewCell>& cell,
                                      const NSIndexPath& indexPath) {}
};

// Where a scrolled-to item ends up; one vertical and one horizontal
// position combine with |. None leaves that axis alone.
enum class UICollectionViewScrollPosition : uint64_t {
    None = 0,
    Top = 1 << 0,
    CenteredVertically = 1 << 1,
    Bottom = 1 << 2,
    Left = 1 << 3,
    CenteredHorizontally = 1 << 4,
    Right = 1 << 5,
};
constexpr UICollectionViewScrollPosition operator|(UICollectionViewScrollPosition a,
                                                   UICollectionViewScrollPosition b) {
    return static_cast<UICollectionViewScrollPosition>(static_cast<uint64_t>(a) |
                                                       static_cast<uint64_t>(b));
}
constexpr bool hasPosition(UICollectionViewScrollPosition set, UICollectionViewScrollPosition one) {
    return (static_cast<uint64_t>(set) & static_cast<uint64_t>(one)) != 0;
}

class UICollectionView : public UIScrollView {
    PF_CLASS(UICollectionView, UIScrollView)
  public:
    // The layout is required; the collection view becomes its only user.
    void initWithFrame(CGRect frame, const Ref<UICollectionViewLayout>& layout);
    void initWithFrame(CGRect frame) override;

    const Ref<UICollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(const Ref<UICollectionViewLayout>& layout);

    Ref<UICollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(Weak<UICollectionViewDataSource> dataSource);
    // Also the scroll view's delegate.
    Ref<UICollectionViewDelegate> delegate() const;
    void setDelegate(Weak<UICollectionViewDelegate> delegate);

    // ---- Cells ----
    // `cellClass` must be a UICollectionViewCell with a factory; the nib's
    // first top-level UICollectionViewCell is taken. Registering again
    // under an identifier replaces what was there.
    void registerClass(const ClassInfo& cellClass, const std::string& reuseIdentifier);
    void registerNib(const Ref<UINib>& nib, const std::string& reuseIdentifier);
    // A pooled cell (after its prepareForReuse) or a new one of the
    // registered class, sized for the item; nullptr, reported to the
    // assertion handler, for an identifier nothing is registered under.
    Ref<UICollectionViewCell> dequeueReusableCellWithReuseIdentifier(
        const std::string& reuseIdentifier, const NSIndexPath& indexPath);

    // ---- Data ----
    // Forgets the counts and every cell; the next layout pass asks again.
    void reloadData();
    // The listed items get fresh cells from the data source at the next
    // layout pass; their sizes are asked again.
    void reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths);
    // Runs `updates` (which changes the data source), then reloads; the
    // completion follows on the next main-queue turn.
    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = nullptr);
    int64_t numberOfSections();
    // 0 for a section that does not exist.
    int64_t numberOfItemsInSection(int64_t section);

    // ---- Queries ----
    // The visible cell of the item, or nullptr.
    Ref<UICollectionViewCell> cellForItemAtIndexPath(const NSIndexPath& indexPath) const;
    // In index-path order.
    std::vector<Ref<UICollectionViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleItems() const;
    std::optional<NSIndexPath> indexPathForCell(const Ref<UICollectionViewCell>& cell) const;
    // The item whose frame holds `point` (content coordinates, like the
    // collection view's own), visible or not; nothing between items.
    std::optional<NSIndexPath> indexPathForItemAtPoint(CGPoint point);
    Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const NSIndexPath& indexPath);

    // ---- Selection and scrolling ----
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);
    std::vector<NSIndexPath> indexPathsForSelectedItems() const;
    // Without multiple selection the other items are deselected first. An
    // empty path deselects everything. The delegate hears nothing.
    void selectItemAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                               UICollectionViewScrollPosition scrollPosition);
    void deselectItemAtIndexPath(const NSIndexPath& indexPath, bool animated);
    // Scrolls so the item stands where `position` says on each axis it
    // names, kept inside the scrollable range; None on both axes brings
    // it into view with the least scrolling.
    void scrollToItemAtIndexPath(const NSIndexPath& indexPath,
                                 UICollectionViewScrollPosition position, bool animated);

    void layoutSubviews() override;

    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

  protected:
    void contentOffsetDidChange() override;

  private:
    struct Registration {
        const ClassInfo* cellClass = nullptr;
        Ref<UINib> nib;
    };

    // Reads the counts when reloadData forgot them.
    void ensureCounts();
    // Prepares the layout when it was invalidated or the bounds changed
    // size, and takes its content size.
    void ensureLayout();
    bool isValid(const NSIndexPath& indexPath);
    // Shows cells for the items in the bounds, recycling the rest.
    void updateVisibleCells();
    void recycle(const NSIndexPath& indexPath);
    Ref<UICollectionViewCell> makeCell(const Registration& registration);
    void setSelectedState(const NSIndexPath& indexPath, bool selected);
    // Selects or deselects as a tap on the item does, telling the delegate.
    void tapItem(const NSIndexPath& indexPath);
    CGPoint offsetForItem(CGRect frame, UICollectionViewScrollPosition position) const;
    void endHighlight();

    Ref<UICollectionViewLayout> layout_;
    Weak<UICollectionViewDataSource> dataSource_;

    std::unordered_map<std::string, Registration> registrations_;
    std::unordered_map<std::string, std::vector<Ref<UICollectionViewCell>>> pool_;
    std::map<NSIndexPath, Ref<UICollectionViewCell>> visible_;

    bool countsValid_ = false;
    std::vector<int64_t> counts_;
    // What the layout was last prepared for.
    CGSize preparedSize_{-1, -1};
    UIEdgeInsets preparedInset_{};

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    std::set<NSIndexPath> selected_;
    // The item under a finger that is down, while the tap may still count.
    std::optional<NSIndexPath> touched_;
};
