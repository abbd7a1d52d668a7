#pragma once
// The selection report of a selectable cell (a sticker of the editor, a
// chat row of the recipient choosers): its select button changed to
// `isSelect` in the cell shown at `indexPath`.
#include "Foundation/NSIndexPath.h"

class KBExpressionCellDelegate {
  public:
    virtual ~KBExpressionCellDelegate() = default;
    virtual void actionIndexPath(const NSIndexPath& indexPath, bool isSelect) = 0;
};
