#pragma once
// The grid layout: items go in lines across the scrolling direction, lines
// follow one another along it, and sections follow one another the same
// way, each padded by its section inset. A vertical layout fills rows left
// to right and stacks them downwards; a horizontal one fills columns top to
// bottom and places them (and its sections) left to right, which is what
// paged lists of pages rely on.
//
// Line filling: a line takes items while they fit across the width left
// inside the collection view's adjusted content insets and the section
// inset, at least minimumInteritemSpacing apart. A full line that holds
// two or more items spreads the space it has left evenly between them, so
// its first and last items touch the section insets. The last line of a
// section, and a line of one item, keep the minimum spacing and start at
// the leading edge: a half-filled last page of a grid stays top-left.
// Items smaller than their line along the scrolling direction are centred
// in it.
//
// The delegate, when it adopts UICollectionViewDelegateFlowLayout, may
// answer sizes, insets and spacings per item or section; the properties
// below answer for it otherwise.
#include <optional>
#include <vector>

#include "UIKit/Graphics/UIGeometry.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewLayout.h"

class UICollectionViewFlowLayout;

enum class UICollectionViewScrollDirection : int64_t {
    Vertical = 0,
    Horizontal = 1,
};

class UICollectionViewDelegateFlowLayout : public UICollectionViewDelegate {
  public:
    virtual std::optional<CGSize> sizeForItemAtIndexPath(UICollectionView& collectionView,
                                                         UICollectionViewLayout& layout,
                                                         const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<UIEdgeInsets> insetForSectionAtIndex(UICollectionView& collectionView,
                                                               UICollectionViewLayout& layout,
                                                               int64_t section) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> minimumLineSpacingForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout, int64_t section) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> minimumInteritemSpacingForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout, int64_t section) {
        return std::nullopt;
    }
};

class UICollectionViewFlowLayout : public UICollectionViewLayout {
    PF_CLASS(UICollectionViewFlowLayout, UICollectionViewLayout)
  public:
    UICollectionViewFlowLayout();

    // Each setter invalidates the layout.
    UICollectionViewScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(UICollectionViewScrollDirection direction);
    CGSize itemSize() const { return itemSize_; }
    void setItemSize(CGSize size);
    // Between lines (rows of a vertical layout, columns of a horizontal one).
    CGFloat minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(CGFloat spacing);
    // Between items of one line.
    CGFloat minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(CGFloat spacing);
    UIEdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(UIEdgeInsets inset);

    void prepareLayout() override;
    CGSize collectionViewContentSize() const override { return contentSize_; }
    std::vector<Ref<UICollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(
        CGRect rect) const override;
    Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const NSIndexPath& indexPath) const override;

  private:
    struct Section {
        std::vector<CGRect> frames;
        // All of the section's items: lets a query skip the section.
        CGRect extent = CGRectNull;
    };

    // Places one section starting `start` points along the scrolling
    // direction; returns where the next one starts.
    CGFloat layoutSection(UICollectionView& view, int64_t section, CGFloat start,
                          CGFloat crossExtent, Section& out);

    UICollectionViewScrollDirection direction_ = UICollectionViewScrollDirection::Vertical;
    CGSize itemSize_;
    CGFloat lineSpacing_;
    CGFloat interitemSpacing_;
    UIEdgeInsets sectionInset_{};

    std::vector<Section> sections_;
    CGSize contentSize_{};
};
