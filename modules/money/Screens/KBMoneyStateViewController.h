#pragma once
// One transfer of a chat: who it waits for or who took it, the amount and
// its times, asked of the service each time the screen opens. The
// transfer's own receiver, while it waits, may accept it ("确认收款") or send
// it back ("立即退还", after a confirmation box). One update runs at a time;
// after an update that does not succeed the screen shows the service's text
// and asks for the state again, so a race with the expiry or a lost reply
// shows what really happened.
#include <functional>
#include <optional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"
#include "modules/money/Model/KBMoneyRecords.h"
#include "modules/money/Model/KBTransferState.h"

class KBChatBaseMessage;
class KBNormalNavBarView;
class UINavigationController;

class KBMoneyStateViewController : public UIViewController {
    PF_CLASS(KBMoneyStateViewController, UIViewController)
  public:
    using Block = std::function<void()>;

    // Pushes the screen for a tapped transfer message onto `vc`'s navigation
    // controller; the partner's name and the chat mode come from the
    // current-chat context.
    static void pushFromVC(const Ref<UIViewController>& vc, const Ref<KBChatBaseMessage>& message,
                           Block success);

    // What the screen needs of the message and the chat.
    std::string recordId;
    bool sentByMe = false;
    std::string partnerName;
    int64_t chatMode = 1;

    void viewDidLoad() override;

    void sendMoney();    // "确认收款"
    void showMessage();  // "立即退还"

    bool busy() const { return busy_; }
    const std::optional<KBTransferPresentation>& presentation() const { return shown_; }
    const Ref<UIButton>& confirmBtn() const { return confirmBtn_; }
    const Ref<UIButton>& returnLink() const { return returnLink_; }
    const Ref<UILabel>& nameLabel() const { return nameLabel_; }
    const Ref<UILabel>& moneyLabel() const { return MoneyLabel_; }
    const Ref<UILabel>& owerLabel() const { return owerLabel_; }

  private:
    void query();
    void cofigType(const KBQueryTransfConfigDataModel& data);
    void update(bool accept);
    Ref<KBMoneyStateViewController> me() {
        return std::static_pointer_cast<KBMoneyStateViewController>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }

    Block block_;
    bool busy_ = false;
    std::optional<KBQueryTransfConfigDataModel> model_;
    std::optional<KBTransferPresentation> shown_;
    Ref<KBNormalNavBarView> normalNavBarView_;
    Ref<UIImageView> stateImageView_;
    Ref<UILabel> nameLabel_, MoneyLabel_, owerActionLabel_, owerLabel_, zzTimeLabel_;
    Ref<UIButton> confirmBtn_, returnLink_;
};
