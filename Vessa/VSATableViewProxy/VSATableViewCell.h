#pragma once
// The base cells of view-model lists: they accept a view model and a click
// closure and do nothing with either; subclasses show the view model and
// call the closure when something in them is activated.
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UITableViewCell.h"
#include "Vessa/VSATableViewProxy/VSAViewModelProtocols.h"

class VSATableViewCell : public UITableViewCell,
                         public VSASupportViewModel,
                         public VSASupportUpdateSeparator,
                         public VSASupportClickComponent {
    PF_CLASS(VSATableViewCell, UITableViewCell)
  public:
    // No highlight on tap. (Cells made from a nib do not pass here and keep
    // the nib's selection style.)
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;

    void setViewModel(const Ref<NSObject>& viewModel) override {}
    void willDisplay(bool isFirstCell, bool isLastCell) override {}

    const VSAClickComponent& clickComponent() const override { return clickComponent_; }
    void setClickComponent(VSAClickComponent clickComponent) override {
        clickComponent_ = std::move(clickComponent);
    }

  private:
    VSAClickComponent clickComponent_;
};

// The base item cell. Nothing in the list machinery fills its click closure.
class VSACollectionViewCell : public UICollectionViewCell,
                              public VSASupportViewModel,
                              public VSASupportClickComponent {
    PF_CLASS(VSACollectionViewCell, UICollectionViewCell)
  public:
    void setViewModel(const Ref<NSObject>& viewModel) override {}

    const VSAClickComponent& clickComponent() const override { return clickComponent_; }
    void setClickComponent(VSAClickComponent clickComponent) override {
        clickComponent_ = std::move(clickComponent);
    }

  private:
    VSAClickComponent clickComponent_;
};
