#pragma once
// The header and the summary row shared by the red packet lists: a red top
// image, the sender's avatar over his initials, a name line and a greeting
// line; and one grey line of totals above the rows. The received list shows
// the signed-in user and his total instead, without the red image.
#include <string>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

class KBRedHeadListView : public UIView {
    PF_CLASS(KBRedHeadListView, UIView)
  public:
    static constexpr CGFloat kHeight = 220;
    void initWithFrame(CGRect frame) override;
    // The sender and greeting of a red packet message.
    void updatUItopTopMessage(const Ref<KBChatBaseMessage>& message);
    // Takes the red top image away (the received list).
    void updatUItopImage();
    // The signed-in user with the given amount text (the received list).
    void updatUItopTopText(const std::string& text);

    const Ref<UIImageView>& topImageView() const { return topImageView_; }
    const Ref<UIImageView>& stateImageView() const { return stateImageView_; }

    const Ref<UILabel>& nameLabel() const { return nameLabel_; }
    const Ref<UILabel>& moneyLabel() const { return moneyLabel_; }
    const Ref<UILabel>& nameImageLabel() const { return nameImageLabel_; }

  private:
    Ref<UIImageView> topImageView_, stateImageView_;
    Ref<UILabel> nameImageLabel_, nameLabel_, moneyLabel_;
};

class KBRedHeadTableViewCell : public UITableViewCell {
    PF_CLASS(KBRedHeadTableViewCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "KBRedHeadTableViewCell";
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    void fillText(const std::string& text);
    // Centred on the light list background (the received list).
    void fillRecordText(const std::string& text);
    void layoutSubviews() override;
    const Ref<UILabel>& kbtextLabel() const { return kbtextLabel_; }

  private:
    Ref<UILabel> kbtextLabel_;
    Ref<UIView> lineView_;
};
