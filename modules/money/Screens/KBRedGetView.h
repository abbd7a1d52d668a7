#pragma once
// The red card that pops up over a chat when a red packet is tapped: the
// sender, the greeting or the state of the packet, and while it can still be
// opened a round open button that spins until the open request answers.
// After a successful open the card shows the amount received and the link
// "查看领取详情" to the packet's receivers.
//
// The chat screen hands over the message and the state record it fetched;
// everything shown follows from those two and from the one open request
// the card sends itself. Taps on the open button are ignored while an open
// is in flight, so one tap sends one open; each answer puts back a still
// button, so a refused or lost open can be tried again (the host answers a
// repeated open with the share already taken).
#include <functional>
#include <string>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "modules/money/Model/KBMoneyRecords.h"
#include "ui/Popup/JTPopViewManagerBaseView.h"

class KBRedGetView : public JTPopViewManagerBaseView {
    PF_CLASS(KBRedGetView, JTPopViewManagerBaseView)
  public:
    static constexpr CGFloat kWidth = 305, kHeight = 500, kCardHeight = 435, kTop = 100;
    static constexpr double kAnimation = 0.3;
    static constexpr const char* kSpinKey = "rotationAnimationY";

    // Built below the screen, in no window.
    void initWithChatMessage(const Ref<KBChatBaseMessage>& message,
                             const KBQueryTransfConfigDataModel& model);
    void show();
    void dismiss();

    // The open button's action.
    void openRedPacketAction();
    // Starts the spin on `button`.
    void sendBtnAction(const Ref<UIButton>& button);
    void Privateredenvelopes();
    void pOrdinaryredenvelopes();
    // Replaces the spinning open button by a still one.
    void updataFrame();
    // The link's action: closes the card and opens the receivers list.
    void pushPacketAction();

    const Ref<KBChatBaseMessage>& message() const { return message_; }
    const KBQueryTransfConfigDataModel& model() const { return model_; }
    const Ref<UIView>& cView() const { return cView_; }
    const Ref<UILabel>& nameLabel() const { return nameLabel_; }
    const Ref<UILabel>& nameImageLabel() const { return nameImageLabel_; }
    const Ref<UILabel>& moneyLabel() const { return moneyLabel_; }
    const Ref<UIImageView>& stateImageView() const { return stateImageView_; }
    const Ref<UIButton>& openBtn() const { return openBtn_; }
    const Ref<UIButton>& bottomBtn() const { return bottomBtn_; }
    const Ref<UIButton>& coloseBtn() const { return coloseBtn_; }
    bool opening() const { return opening_; }

  private:
    void cofigUI();
    void cofigLayout();
    Ref<UIButton> makeOpenButton();
    void setMoneyText(const std::string& text, CGFloat fontSize, int64_t lines);
    void handleOpenReply(const Ref<NSObject>& value);
    Ref<KBRedGetView> me() {
        return std::static_pointer_cast<KBRedGetView>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }

    Ref<KBChatBaseMessage> message_;
    KBQueryTransfConfigDataModel model_;
    Ref<UIView> cView_;
    Ref<UIImageView> topImageView_, middleImageView_, bottomImageView_, stateImageView_;
    Ref<UILabel> nameImageLabel_, nameLabel_, moneyLabel_;
    Ref<UIButton> openBtn_, bottomBtn_, coloseBtn_;
    bool opening_ = false;
};
