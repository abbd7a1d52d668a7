#pragma once
// A view whose instances, placed in an interface file as placeholders
// marked by the tag −1, stand aside for the view designed in the interface
// file named after their class.
//
// Interface files are nib builders registered with UINib (see
// UIKit/UINib.h). A builder that places one of these views does what the
// decoder would: it makes the placeholder with its frame, autoresizing and
// its own constraints, then puts awakeAfterUsingCoder()'s answer in the
// tree in the placeholder's place. Only the constraints the placeholder
// holds itself are carried over (those between it and its siblings live on
// the parent and are made by the builder once the view is in place).
// Constraints have no archiving flag here, so only the priority is copied.
#include <string>

#include "UIKit/UIView.h"

class VSAXibView : public UIView {
    PF_CLASS(VSAXibView, UIView)
  public:
    static constexpr int64_t kPlaceholderTag = -1;

    VSAXibView() = default;

    // Stored only; the interface file is always chosen by the class name.
    const std::string& nibName() const { return nibName_; }
    void setNibName(std::string name) { nibName_ = std::move(name); }

    // The view that takes this one's place: itself unless its tag is −1;
    // otherwise the first top-level object of the interface file named
    // after its class, given this one's frame, autoresizing mask,
    // translatesAutoresizingMaskIntoConstraints and constraints (with this
    // view replaced by it). Without such a file or view it logs "can not
    // load view from <class>" and answers itself.
    Ref<UIView> awakeAfterUsingCoder();

  private:
    std::string nibName_;
};
