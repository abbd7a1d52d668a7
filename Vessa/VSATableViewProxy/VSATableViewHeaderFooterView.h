#pragma once
// Header and footer views of view-model lists. The base adopts no view
// protocol of its own: a subclass adopts VSASupportViewModel or
// VSASupportViewModelAndSection to receive its view model.
#include "UIKit/UITableViewHeaderFooterView.h"
#include "Vessa/VSATableViewProxy/VSAViewModelProtocols.h"

class UITapGestureRecognizer;

class VSATableViewHeaderFooterView : public UITableViewHeaderFooterView,
                                     public VSASupportClickComponent {
    PF_CLASS(VSATableViewHeaderFooterView, UITableViewHeaderFooterView)
  public:
    const VSAClickComponent& clickComponent() const override { return clickComponent_; }
    void setClickComponent(VSAClickComponent clickComponent) override {
        clickComponent_ = std::move(clickComponent);
    }

  private:
    VSAClickComponent clickComponent_;
};

// Reports a tap on itself through its click closure, with the text
// "header-footer-select-event". The tap recogniser is added when the view
// is loaded from an interface file (UINib): a view made in code does not
// react to taps unless its subclass adds one that calls handleSelectEvent.
// Tables here register header and footer views by class only (there is no
// interface-file registration for them), so a header a table makes for a
// proxy is always made in code: such a subclass adds its own recogniser.
class VSAInteractableTableViewHeaderFooterView : public VSATableViewHeaderFooterView {
    PF_CLASS(VSAInteractableTableViewHeaderFooterView, VSATableViewHeaderFooterView)
  public:
    void awakeFromNib() override;
    void handleSelectEvent(UITapGestureRecognizer* recognizer);
};
