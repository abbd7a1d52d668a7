#pragma once
// One item of a collection view. Content goes into contentView, which
// fills the cell. backgroundView sits behind everything;
// selectedBackgroundView shows above it while the cell is selected or
// highlighted.
#include "UIKit/UICollectionReusableView.h"

class UICollectionViewCell : public UICollectionReusableView {
    PF_CLASS(UICollectionViewCell, UICollectionReusableView)
  public:
    void initWithFrame(CGRect frame) override;

    const Ref<UIView>& contentView() const { return contentView_; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    // Held while a finger is down on the cell.
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    const Ref<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(const Ref<UIView>& view);
    const Ref<UIView>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(const Ref<UIView>& view);

    // Clears the selected and highlighted states.
    void prepareForReuse() override;

  private:
    // Places a background view under the content and shows the selected
    // one only while it applies.
    void placeBackground(const Ref<UIView>& view, size_t index);
    void updateSelectedBackground();

    Ref<UIView> contentView_;
    Ref<UIView> backgroundView_;
    Ref<UIView> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};
