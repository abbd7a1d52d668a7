#pragma once
// The section index: a column of short titles at the table's right edge.
// A touch (or a finger sliding along it) on a title asks the table to jump
// to that title's section. Screens may set its font and bounds.
#include <string>
#include <vector>

#include "UIKit/Text/UIFont.h"
#include "UIKit/UIView.h"

class UILabel;
class UITableView;

class UITableViewIndex : public UIView {
    PF_CLASS(UITableViewIndex, UIView)
  public:
    UITableViewIndex() = default;
    void initWithFrame(CGRect frame) override;

    void setTable(Weak<UITableView> table) { table_ = std::move(table); }
    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(const std::vector<std::string>& titles);
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    void setTextColor(const UIColor& color);
    const std::vector<Ref<UILabel>>& titleLabels() const { return labels_; }

    // The title under `y` (in this view's space), clamped to the ends;
    // -1 without titles.
    int64_t indexAtY(CGFloat y) const;

    void layoutSubviews() override;
    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override {}
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override {}

    static constexpr CGFloat kDefaultWidth = 15;

  private:
    CGFloat rowHeight() const;
    void touched(const std::vector<Ref<UITouch>>& touches);

    Weak<UITableView> table_;
    std::vector<std::string> titles_;
    std::vector<Ref<UILabel>> labels_;
    UIFont font_ = UIFont::boldSystemFontOfSize(11);
    UIColor textColor_ = UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
    int64_t lastIndex_ = -1;
};
