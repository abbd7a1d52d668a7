#pragma once
// A row of a table. Content goes into contentView; the Default style adds
// an image view and a text label to it on first use (Subtitle and Value1
// add a detail label), so cells that build their own content carry no
// empty labels. Behind the content sit backgroundView and, while the cell
// is selected or highlighted with a selection style other than None,
// selectedBackgroundView. The table sets the separator line and the swipe-
// to-delete button.
#include <optional>
#include <string>

#include "UIKit/UITableViewProtocols.h"
#include "UIKit/UIView.h"

class UILabel;
class UIImageView;
class UIButton;

enum class UITableViewCellStyle : int64_t { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };

enum class UITableViewCellSelectionStyle : int64_t { None = 0, Blue = 1, Gray = 2, Default = 3 };

enum class UITableViewCellAccessoryType : int64_t {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
    DetailButton = 4,
};

class UITableViewCell : public UIView {
    PF_CLASS(UITableViewCell, UIView)
  public:
    UITableViewCell() = default;

    // Tables call this, virtually, for cells made from a registered class.
    virtual void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier);
    // A cell made by frame (or in a nib): Default style, no identifier.
    void initWithFrame(CGRect frame) override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Tables call it on cells made from a nib, after awakeFromNib.
    virtual void setReuseIdentifier(const std::string& identifier);
    UITableViewCellStyle style() const { return style_; }

    const Ref<UIView>& contentView() const { return contentView_; }
    // Made on first use (nullptr for a style without one).
    Ref<UILabel> textLabel();
    Ref<UILabel> detailTextLabel();
    Ref<UIImageView> imageView();

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    const Ref<UIView>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(Ref<UIView> view);

    const Ref<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(Ref<UIView> view);
    // A light grey view unless set; shown for Default, Blue and Gray.
    Ref<UIView> selectedBackgroundView();
    void setSelectedBackgroundView(Ref<UIView> view);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);

    // Where the separator under this cell starts and ends; the table's
    // separatorInset unless set.
    std::optional<UIEdgeInsets> separatorInset() const { return separatorInset_; }
    void setSeparatorInset(std::optional<UIEdgeInsets> inset);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    // Before the table hands the cell out again: clears selection and
    // highlight and hides the delete button. Subclasses call up.
    virtual void prepareForReuse();

    void layoutSubviews() override;

    // ---- Set by the table ----
    // The delete confirmation button, when shown (nullptr otherwise).
    const Ref<UIButton>& deleteConfirmationButton() const { return deleteButton_; }
    bool isShowingDeleteConfirmation() const { return deleteButton_ != nullptr; }

  private:
    friend class UITableView;

    void buildContent();
    void updateSelectionBackground();
    void setSeparatorLine(bool shown, UIEdgeInsets inset, const UIColor& color, CGFloat thickness);
    // Slides the content left to show a delete button titled `title`.
    Ref<UIButton> showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();

    std::string reuseIdentifier_;
    UITableViewCellStyle style_ = UITableViewCellStyle::Default;
    Ref<UIView> contentView_;
    Ref<UILabel> textLabel_;
    Ref<UILabel> detailTextLabel_;
    Ref<UIImageView> imageView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::None;
    Ref<UIView> accessoryView_;
    Ref<UIView> backgroundView_;
    Ref<UIView> selectedBackgroundView_;
    Ref<UIView> separator_;
    Ref<UIButton> deleteButton_;
    UIEdgeInsets separatorLineInset_{};
    CGFloat separatorThickness_ = 0;
    std::optional<UIEdgeInsets> separatorInset_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    bool built_ = false;
};
