#pragma once
// A selectable row of the recipient choosers: avatar with initials, a name
// and a round check button on the right. A conversation row's button takes
// taps and reports each change to the delegate with the row's index path.
#include <optional>

#include "Foundation/NSIndexPath.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCellDelegate.h"
#include "UIKit/UIButton.h"
#include "modules/friends/Views/ZVRootListView.h"

class KBMSGConversation;

class ZVChooseTagItemCell : public ZVRootListViewCell {
    PF_CLASS(ZVChooseTagItemCell, ZVRootListViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVChooseTagItemCell";
    static constexpr CGFloat kRowHeight = 63;  // scaled

    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;

    // Fills the row from a conversation; the check button takes taps.
    void msgModel(const Ref<KBMSGConversation>& conversation);
    void handleSelect();
    // Flips the check button and reports the new state to the delegate.
    void handleButtonAction();

    const Ref<UIButton>& chooseBu() const { return chooseBu_; }
    const std::optional<NSIndexPath>& index() const { return index_; }
    void setIndex(const NSIndexPath& index) { index_ = index; }
    void setDelegate(std::weak_ptr<KBExpressionCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

  private:
    Ref<UIButton> chooseBu_;
    std::optional<NSIndexPath> index_;
    std::weak_ptr<KBExpressionCellDelegate> delegate_;
};
