#pragma once
// The grey notice row: time labels, notices and the send gate's refusal
// notices. Two refusals act when tapped: "noFriend" offers a friend
// request, "blacklist" offers to unblock. The peer is always the other user
// of the open chat, found from the current-chat context's room; a room the
// own id does not exactly start or end (no one-to-one room of the user)
// gives no peer, and the tap does nothing. Main thread only.
#include <string>

#include "UIKit/UITableViewCell.h"

class KBChatBaseMessage;
class NSAttributedString;
class UIButton;
class UILabel;
class ZVFriendInfroModel;

class KBChatSystemCell : public UITableViewCell {
    PF_CLASS(KBChatSystemCell, UITableViewCell)
  public:
    static constexpr const char* kNoFriendLeft = " 你还不是Ta的朋友，成为朋友后才能聊天 ";
    static constexpr const char* kNoFriendRight = " 点击 这里马上发送朋友申请 ";
    static constexpr const char* kBlacklistLeft = " 你已经设置屏蔽对方， ";
    static constexpr const char* kBlacklistRight = " 点击 进行解除 ";
    static constexpr const char* kDefaultGreeting = "请求添加您为好友";

    // The layout file "KBChatSystemCell": the cell with its outlets.
    static Ref<KBChatSystemCell> makeLayout();

    void awakeFromNib() override;
    void configCellWithMessage(const Ref<KBChatBaseMessage>& message);
    // The button's action.
    void tapAction(UIButton* sender);
    // The friend-request dialog.
    void tapAction();
    void addUser(const std::string& text);
    void finalyAddUser(const Ref<ZVFriendInfroModel>& record, const std::string& text);
    static NSAttributedString linkStrLeft(const std::string& left, const std::string& right);

    // The other user of the open chat; "" when the room is not one of the
    // user's one-to-one rooms.
    static std::string peerUserId();

    Ref<UILabel> bgView;
    Ref<UILabel> titleLabel;
    Ref<UIButton> tapBtn;
    Weak<KBChatBaseMessage> aMessage;

  private:
    void unblock();
};
