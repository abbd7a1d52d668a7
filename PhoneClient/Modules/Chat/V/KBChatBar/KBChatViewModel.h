#pragma once
// The messages of one open chat, served to the chat screen's table: the
// table's data source, choosing each row's cell by the message's owner and
// the current chat's mode. Outgoing messages enter the list here, after a
// time label when more than 60 s passed since the last row, and go on to
// the send service. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Send/KBChatSendServer.h"
#include "UIKit/UITableViewProtocols.h"

class KBChatBaseMessage;
class KBChatCellDelegate;
class KBMSGConversation;

class KBChatViewModel : public NSObject, public KBChatServerDelegate, public UITableViewDataSource {
    PF_CLASS(KBChatViewModel, NSObject)
  public:
    using Block = std::function<void(const Ref<KBChatBaseMessage>& message, double progress)>;

    // chatMode = the conversation's type; no messages yet.
    static Ref<KBChatViewModel> initWithRoom(const Ref<KBMSGConversation>& conversation);

    // Appends an outgoing message (a time label first when due) and hands
    // it to the send service. Nothing for no message.
    void sendMessage(const Ref<KBChatBaseMessage>& message);
    // The listed messages of a type, in list order.
    std::vector<Ref<KBChatBaseMessage>> filterMessageWithType(uint64_t type) const;

    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                               const NSIndexPath& indexPath) override;

    void sendMessage(KBChatServer* server, const Ref<KBChatBaseMessage>& message,
                     double progress) override;
    void receiveMessage(KBChatServer* server, const Ref<KBChatBaseMessage>& message,
                        double progress) override;

    std::vector<Ref<KBChatBaseMessage>> messages;
    int64_t chatMode = 0;
    // The chat screen: each message cell's delegate.
    Weak<KBChatCellDelegate> chatController;
    std::shared_ptr<KBChatServer> chatServer;
    Block sendMessageBlock;
    Block receiveMessageBlock;

  protected:
    void initBase(const Ref<KBMSGConversation>& conversation);
};

// The view model the chat screen uses: with the send service of the
// conversation's room.
class KBChatTest : public KBChatViewModel {
    PF_CLASS(KBChatTest, KBChatViewModel)
  public:
    static Ref<KBChatTest> initWithRoom(const Ref<KBMSGConversation>& conversation);

    Ref<KBMSGConversation> chatModel;
};
