#pragma once
// A table whose section headers and footers scroll away with the rows in
// the plain style instead of sticking to the edges.
#include "UIKit/UITableView.h"

class VSATableView : public UITableView {
    PF_CLASS(VSATableView, UITableView)
  public:
    bool allowsHeaderViewsToFloat() const override { return false; }
    // Footers never stick in this table implementation; answered for
    // callers that ask.
    bool allowsFooterViewsToFloat() const { return false; }
};
