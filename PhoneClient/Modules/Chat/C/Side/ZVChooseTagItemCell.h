#pragma once
// A selectable row of the recipient choosers: avatar with initials, a name
// and a round check button on the right. A conversation row's button takes
// taps and reports each change to the delegate with the row's index path; a
// tag row's button only shows the tag's tick (the screen handles the taps).
#include <optional>

#include "Foundation/NSIndexPath.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCellDelegate.h"
#include "UIKit/UIButton.h"
#include "modules/contacts/Screens/ZVPickerViews.h"

class KBMSGConversation;
class ZVTagListItemModel;

class ZVChooseTagItemCell : public ZVNewGroupCell {
    PF_CLASS(ZVChooseTagItemCell, ZVNewGroupCell)
  public:
    static constexpr const char* kIdentifier = "ZVChooseTagItemCell";
    static constexpr CGFloat kRowHeight = 63;  // scaled

    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;

    // Fills the row from a conversation; the check button takes taps.
    void msgModel(const Ref<KBMSGConversation>& conversation);
    // Fills the row from a tag; the check button shows its tick and takes
    // no taps.
    void tagModel(const Ref<ZVTagListItemModel>& tag);
    void handleSelect();
    // Flips the check button and reports the new state to the delegate.
    void handleButtonAction();

    const std::optional<NSIndexPath>& index() const { return index_; }
    void setIndex(const NSIndexPath& index) { index_ = index; }
    void setDelegate(std::weak_ptr<KBExpressionCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

  private:
    std::optional<NSIndexPath> index_;
    std::weak_ptr<KBExpressionCellDelegate> delegate_;
};
