#pragma once
// A section header or footer that tables can reuse. Title headers
// (titleForHeaderInSection) are shown in one of these too.
#include <string>

#include "UIKit/UIView.h"

class UILabel;

class UITableViewHeaderFooterView : public UIView {
    PF_CLASS(UITableViewHeaderFooterView, UIView)
  public:
    UITableViewHeaderFooterView() = default;

    // Tables call this, virtually, for views made from a registered class.
    virtual void initWithReuseIdentifier(const std::string& reuseIdentifier);
    void initWithFrame(CGRect frame) override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const Ref<UIView>& contentView() const { return contentView_; }
    // Made on first use.
    Ref<UILabel> textLabel();
    const Ref<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(Ref<UIView> view);

    virtual void prepareForReuse() {}
    void layoutSubviews() override;

  private:
    void buildContent();

    std::string reuseIdentifier_;
    Ref<UIView> contentView_;
    Ref<UILabel> textLabel_;
    Ref<UIView> backgroundView_;
    bool built_ = false;
};
