#pragma once
// One row of the conversation list: the round avatar with initials, the
// title, the time of the last message, a one-line preview of it, the mute
// icon, the red unread badge, a grey background for pinned conversations
// and a thin line at the bottom. Everything shown comes from the record
// given to setModel, and every refill sets every part again, so reused rows
// never keep a part of an earlier record.
//
// Sizes are for a 375-point screen, scaled by the screen width. Main thread
// only.
#include <string>

#include "UIKit/UITableViewCell.h"

class KBMSGConversation;
class UIImageView;
class UILabel;
class ZVNumberLabel;
class ZVUserHeaderView;

inline constexpr const char* kZVChatRootCellIdentifier = "ZVChatRootCell";

class ZVChatRootCell : public UITableViewCell {
    PF_CLASS(ZVChatRootCell, UITableViewCell)
  public:
    static constexpr const char* kPinnedColor = "#F5F6F9";
    static constexpr const char* kMuteImage = "miandarao";

    const Ref<KBMSGConversation>& model() const { return model_; }
    // Fills the row from the record. A conversation whose last message is
    // the user's own shows no badge, is marked read in memory and queues a
    // read receipt for a later turn of the main loop, on every fill.
    void setModel(const Ref<KBMSGConversation>& model);

    // Made on first use.
    const Ref<UIImageView>& headImage();
    const Ref<ZVUserHeaderView>& headLabel();
    const Ref<UILabel>& nameLabel();
    const Ref<UILabel>& timeLabel();
    const Ref<UILabel>& detailsLabel();
    const Ref<UIImageView>& closeImage();
    const Ref<ZVNumberLabel>& numberLabel();
    // The line at the bottom, made with headImage.
    const Ref<UIView>& bottomLine();

  private:
    Ref<KBMSGConversation> model_;
    Ref<UIImageView> headImage_;
    Ref<UIView> bottomLine_;
    Ref<ZVUserHeaderView> headLabel_;
    Ref<UILabel> nameLabel_;
    Ref<UILabel> timeLabel_;
    Ref<UILabel> detailsLabel_;
    Ref<UIImageView> closeImage_;
    Ref<ZVNumberLabel> numberLabel_;
};
