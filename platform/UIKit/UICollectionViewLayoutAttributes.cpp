/*
 * Builds the attributes for one item and derives their centre and debug text from the stored
 * frame.
 */
#include "UIKit/UICollectionViewLayoutAttributes.h"

#include <sstream>

// Sets the index path only; the frame stays zero until the layout calls setFrame.
Ref<UICollectionViewLayoutAttributes>
UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
    const NSIndexPath& indexPath) {
    auto attributes = alloc<UICollectionViewLayoutAttributes>();
    attributes->setIndexPath(indexPath);
    return attributes;
}

// Derived on each call: origin (10, 20) and size 100 by 40 give (60, 40).
CGPoint UICollectionViewLayoutAttributes::center() const {
    return CGPointMake(frame_.origin.x + frame_.size.width / 2,
                       frame_.origin.y + frame_.size.height / 2);
}

std::string UICollectionViewLayoutAttributes::description() const {
    std::ostringstream os;
    os << "<UICollectionViewLayoutAttributes: [" << indexPath_.section << "," << indexPath_.row
       << "] (" << frame_.origin.x << "," << frame_.origin.y << "," << frame_.size.width << ","
       << frame_.size.height << ")>";
    return os.str();
}
