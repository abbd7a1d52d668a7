#pragma once
// The base of collection view layouts: it answers where every item goes
// and how large the content is. The collection view calls prepareLayout
// before it asks anything after the layout was invalidated (or its own
// size changed), so a subclass computes everything there and answers the
// queries from what it computed. The base places nothing.
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSIndexPath.h"
#include "UIKit/UICollectionViewLayoutAttributes.h"

class UICollectionView;

class UICollectionViewLayout : public NSObject {
    PF_CLASS(UICollectionViewLayout, NSObject)
  public:
    // The collection view using this layout, or nullptr.
    Ref<UICollectionView> collectionView() const { return collectionView_.lock(); }

    virtual void prepareLayout() {}
    virtual CGSize collectionViewContentSize() const { return CGSizeZero; }
    // Every item whose frame meets `rect`, in index-path order.
    virtual std::vector<Ref<UICollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(
        CGRect rect) const {
        return {};
    }
    // nullptr for an index path the layout does not place.
    virtual Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const NSIndexPath& indexPath) const {
        return nullptr;
    }
    // Everything computed is stale: the collection view prepares the
    // layout again at its next layout pass.
    virtual void invalidateLayout();

  private:
    friend class UICollectionView;

    Weak<UICollectionView> collectionView_;
    bool valid_ = false;
};
