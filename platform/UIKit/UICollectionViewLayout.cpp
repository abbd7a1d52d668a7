/*
 * Clears the valid flag and, if a collection view is attached, requests a layout pass.
 */
#include "UIKit/UICollectionViewLayout.h"

#include "UIKit/UICollectionView.h"

void UICollectionViewLayout::invalidateLayout() {
    valid_ = false;
    if (auto view = collectionView()) view->setNeedsLayout();
}
