#pragma once
// Where one item of a collection view goes: its index path and frame, plus
// the few looks a layout may vary per item. Layouts make them; the
// collection view applies them to the item's cell.
#include <cstdint>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSIndexPath.h"

class UICollectionViewLayoutAttributes : public NSObject {
    PF_CLASS(UICollectionViewLayoutAttributes, NSObject)
  public:
    static Ref<UICollectionViewLayoutAttributes> layoutAttributesForCellWithIndexPath(
        const NSIndexPath& indexPath);

    const NSIndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const NSIndexPath& indexPath) { indexPath_ = indexPath; }
    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame) { frame_ = frame; }
    CGSize size() const { return frame_.size; }
    CGPoint center() const;
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha) { alpha_ = alpha; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    // Higher draws above lower where items overlap.
    int64_t zIndex() const { return zIndex_; }
    void setZIndex(int64_t zIndex) { zIndex_ = zIndex; }

    std::string description() const override;

  private:
    NSIndexPath indexPath_;
    CGRect frame_{};
    CGFloat alpha_ = 1;
    bool hidden_ = false;
    int64_t zIndex_ = 0;
};
