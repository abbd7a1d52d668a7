#pragma once
// A table row showing a small grid or strip of items in a collection view
// inside the cell, driven by one view model that lists item view models.
// A subclass makes the collection view (and the constraint fixing its
// height), registers the item cells under their identifiers and sets the
// layout values; the cell sizes the collection, feeds it and reports a
// chosen item through its click closure with the item's index path.
#include <vector>

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "Vessa/VSATableViewProxy/VSATableViewCell.h"

// The contract of the cell's view model.
class VSAMultiItemTableViewCellViewModel {
  public:
    virtual ~VSAMultiItemTableViewCellViewModel() = default;
    // In display order; each may answer reuseIdentifier.
    virtual std::vector<Ref<NSObject>> itemViewModels() const = 0;
};

class VSAMultiItemTableViewCell : public VSATableViewCell,
                                  public UICollectionViewDataSource,
                                  public UICollectionViewDelegateFlowLayout {
    PF_CLASS(VSAMultiItemTableViewCell, VSATableViewCell)
  public:
    const Ref<NSObject>& viewModel() const { return viewModel_; }
    Ref<UICollectionView> collectionView() const { return collectionView_.lock(); }
    void setCollectionView(const Ref<UICollectionView>& view) { collectionView_ = view; }
    Ref<NSLayoutConstraint> heightConstraint() const { return heightConstraint_.lock(); }
    void setHeightConstraint(const Ref<NSLayoutConstraint>& c) { heightConstraint_ = c; }
    CGFloat lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(CGFloat spacing) { lineSpacing_ = spacing; }
    CGFloat itemSpacing() const { return itemSpacing_; }
    void setItemSpacing(CGFloat spacing) { itemSpacing_ = spacing; }
    UIEdgeInsets sectionInsets() const { return sectionInsets_; }
    void setSectionInsets(UIEdgeInsets insets) { sectionInsets_ = insets; }

    // The whole collection's size (forItem false: its height becomes the
    // collection view's) or one item's (true). 40 by 40 here.
    virtual CGSize calculateSizeThatFits(CGSize size, bool forItem);
    // Called at the end of every setViewModel.
    virtual void viewModelDidSet() {}

    // Sizes the collection; feeds and reloads it unless this cell is a
    // height cache's measuring template.
    void setViewModel(const Ref<NSObject>& viewModel) override;

    // ---- Collection data source and flow layout ----
    int64_t numberOfItemsInSection(UICollectionView& collectionView, int64_t section) override;
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                     const NSIndexPath& indexPath) override;
    // The same size for every item: asked for the collection's bounds.
    std::optional<CGSize> sizeForItemAtIndexPath(UICollectionView& collectionView,
                                                 UICollectionViewLayout& layout,
                                                 const NSIndexPath& indexPath) override;
    std::optional<UIEdgeInsets> insetForSectionAtIndex(UICollectionView& collectionView,
                                                       UICollectionViewLayout& layout,
                                                       int64_t section) override;
    std::optional<CGFloat> minimumLineSpacingForSectionAtIndex(UICollectionView& collectionView,
                                                               UICollectionViewLayout& layout,
                                                               int64_t section) override;
    std::optional<CGFloat> minimumInteritemSpacingForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout, int64_t section) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView,
                                  const NSIndexPath& indexPath) override;

  private:
    std::vector<Ref<NSObject>> items() const;

    Ref<NSObject> viewModel_;
    Weak<UICollectionView> collectionView_;
    Weak<NSLayoutConstraint> heightConstraint_;
    CGFloat lineSpacing_ = 0;
    CGFloat itemSpacing_ = 0;
    UIEdgeInsets sectionInsets_{};
};
