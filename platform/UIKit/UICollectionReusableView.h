#pragma once
// A view a collection view keeps for reuse: it remembers the identifier it
// was registered under, hears prepareForReuse when it is handed out again,
// and takes its frame and looks from the layout's attributes.
#include <string>

#include "UIKit/UICollectionViewLayoutAttributes.h"
#include "UIKit/UIView.h"

class UICollectionReusableView : public UIView {
    PF_CLASS(UICollectionReusableView, UIView)
  public:
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    // Called when the view is dequeued again; a subclass resets what its
    // last item left behind, calling the base.
    virtual void prepareForReuse() {}
    // Frame, alpha, hidden and z order from the layout.
    virtual void applyLayoutAttributes(const UICollectionViewLayoutAttributes& attributes);

  private:
    friend class UICollectionView;
    std::string reuseIdentifier_;
};
