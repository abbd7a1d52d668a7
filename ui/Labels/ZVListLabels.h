#pragma once
// The small fixed-style views the list screens share, sized for a
// 375-point screen and scaled by the main screen's width W:
//   - ZVNumberLabel: the red unread-count badge (white centred text, radius
//     10); setNumber shows it for a positive count, 20/27/35 wide for one,
//     two and three or more digits, "99+" above 99, and hides it otherwise
//     (keeping its earlier text);
//   - ZVSectionTitleView: the grey 24-high header above a list section,
//     registered under "ZVSectionTitleView";
//   - ZVListBottomNumberLa: the grey 63-high count line under a list.
// Main thread only.
#include <optional>
#include <string>

#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewHeaderFooterView.h"

class ZVNumberLabel : public UILabel {
    PF_CLASS(ZVNumberLabel, UILabel)
  public:
    void initWithFrame(CGRect frame) override;
    void setNumber(const std::optional<std::string>& number);
};

inline constexpr const char* kZVSectionTitleViewIdentifier = "ZVSectionTitleView";

class ZVSectionTitleView : public UITableViewHeaderFooterView {
    PF_CLASS(ZVSectionTitleView, UITableViewHeaderFooterView)
  public:
    // Registers the class with `tableView` under "ZVSectionTitleView".
    static void sectionHeaderViewWith(const Ref<UITableView>& tableView);
    void initWithReuseIdentifier(const std::string& reuseIdentifier) override;

    const Ref<UILabel>& titleLabel() const { return titleLabel_; }
    void setTitleLabel(Ref<UILabel> label) { titleLabel_ = std::move(label); }

  private:
    Ref<UILabel> titleLabel_;
};

class ZVListBottomNumberLa : public UILabel {
    PF_CLASS(ZVListBottomNumberLa, UILabel)
  public:
    void init() override;
};
