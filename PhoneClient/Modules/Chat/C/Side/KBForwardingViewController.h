#pragma once
// Chooses where one piece of content goes: a chat message to forward, an
// applet page to share, or (with neither) the recipients of a mass send.
// Recent chats are ticked in the list; friends and groups come from the
// contact picker; Next sends to one chat with the single send, to several
// with one list send. A whole category (all friends, all groups, tags) from
// the category chooser is sent to at once, or handed to the composer.
//
// Only content a message can give is sent (a red packet or transfer is
// refused with a toast before any request), and one send runs at a time.
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCellDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"

class KBChatBaseMessage;
class KBMSGConversation;
class RXJSONModel;
class ZVListBottomNumberLa;

class KBForwardingViewController : public ZVBasicVc,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate,
                                   public KBExpressionCellDelegate {
    PF_CLASS(KBForwardingViewController, ZVBasicVc)
  public:
    static constexpr size_t kRecentMax = 20;
    static constexpr const char* kNext = "下一步";
    static constexpr const char* kNotForwardable = "该消息不支持转发";
    static constexpr const char* kChooseOne = "请选择一个聊天";
    static constexpr const char* kSingleSent = "发送消息成功";
    static constexpr const char* kListSent = "群发送消息成功";
    static constexpr const char* kRowTitles[3] = {"选择佐友", "选择佐群", "选择类别"};
    static constexpr const char* kCategoryConflict = "类别和其他不能共同选择";
    static constexpr const char* kAllFriendsSent = "群发佐友成功";
    static constexpr const char* kAllGroupsSent = "群发佐群成功";
    static constexpr const char* kTagsSent = "群发标签成功";

    void setMessage(Ref<KBChatBaseMessage> message) { message_ = std::move(message); }
    void setDic(JsonValue dic) { dic_ = std::move(dic); }
    const Ref<KBChatBaseMessage>& message() const { return message_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Next.
    void moveButtonAction();
    void SendByList();
    // kind 1 all friends, any other all groups.
    void msgSendAllType(int64_t kind);
    void msgSendByTagIDsArry(const std::vector<Ref<RXJSONModel>>& tags);
    // The category chooser's answer: kind 1 all friends, 2 all groups, 3 tags.
    void categoryChosen(int64_t kind, const std::vector<Ref<RXJSONModel>>& items);
    // The chosen one-to-one chats become those of the friend records
    // (the picker hands back its whole choice).
    void updataUserArry(const std::vector<Ref<RXJSONModel>>& records);
    // The chosen groups become the group records'.
    void updataGroupArry(const std::vector<Ref<RXJSONModel>>& records);
    std::vector<std::string> getUserIdArry() const;
    std::vector<std::string> getTitleArry() const;
    void reconfigure();
    void chageLeft();
    bool isChatRoomArryForChatRoom(const std::string& chatroom) const;
    void actionIndexPath(const NSIndexPath& indexPath, bool isSelect) override;

    const std::vector<Ref<KBMSGConversation>>& zvArry() const { return zvArry_; }
    const std::vector<std::string>& chatRoomArry() const { return chatRoomArry_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<UIButton>& leftBtn() const { return leftBtn_; }
    const Ref<UIView>& toolView() const { return toolView_; }
    bool sending() const { return sending_; }

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override { return 2; }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<KBForwardingViewController> me();
    // The content to send, or nullopt (the toast has shown) when there is none.
    std::optional<JsonValue> content();
    void sendSingle(const JsonValue& content, const std::string& room);
    void openPicker(int64_t mode);
    void openCategory();
    // Hides the overlay and ends the send; true when the screen is to act.
    void finishSend();
    // A category send's success: the bottom text, then the screen closes.
    void showSentAndClose(const char* text);

    Ref<KBChatBaseMessage> message_;
    std::optional<JsonValue> dic_;
    std::vector<Ref<KBMSGConversation>> zvArry_;
    std::vector<std::string> chatRoomArry_;
    Ref<UITableView> myTableView_;
    Ref<UIView> toolView_;
    Ref<UIView> lineView_;
    Ref<UIButton> leftBtn_;
    Ref<ZVListBottomNumberLa> bottomLa_;
    bool sending_ = false;
};
