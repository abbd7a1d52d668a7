/*
 * Keeps one chat's messages in a list and serves them as table rows, row n showing messages[n]. An
 * outgoing message is listed and then passed to the server object; the overloads that take a
 * server log a report and run the matching block. Nothing here reloads the table, so new rows
 * appear only once the table asks again.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatSystemCell.h"
#include "UIKit/UITableView.h"
#include "app/Tools/ZVDateTools.h"

void KBChatViewModel::initBase(const Ref<KBMSGConversation>& conversation) {
    chatMode = conversation ? conversation->conversationType : 0;
    messages.clear();
}

// No server is set on this model, so its sendMessage lists messages without passing them on.
Ref<KBChatViewModel> KBChatViewModel::initWithRoom(const Ref<KBMSGConversation>& conversation) {
    auto model = alloc<KBChatViewModel>();
    model->initBase(conversation);
    return model;
}

Ref<KBChatTest> KBChatTest::initWithRoom(const Ref<KBMSGConversation>& conversation) {
    auto model = alloc<KBChatTest>();
    model->initBase(conversation);
    LOG_INFO("this is test chatVM init");
    model->chatModel = conversation;
    // A missing conversation or room gives the server an empty room string.
    model->chatServer =
        KBChatSendServer::initWithRoom(conversation ? conversation->chatroom.value_or("") : "");
    return model;
}

void KBChatViewModel::sendMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    // The first message gets no label, as there is nothing to compare it with. A label is a list
    // entry with a row of its own, and the message follows it directly, so the next comparison is
    // with that message.
    if (!messages.empty() && compareOneDay(message->time, messages.back()->time))
        messages.push_back(
            KBChatBaseMessage::cofigText(kb_formattedStringFromTimeInterval(message->time / 1000)));
    // Listed before it is handed over, so a report arriving during the call already finds it in
    // the list.
    messages.push_back(message);
    if (chatServer) chatServer->sendMessage(message);
}

std::vector<Ref<KBChatBaseMessage>> KBChatViewModel::filterMessageWithType(uint64_t type) const {
    std::vector<Ref<KBChatBaseMessage>> out;
    for (const auto& m : messages)
        if (m && m->type == type) out.push_back(m);
    return out;
}

int64_t KBChatViewModel::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(messages.size());
}

Ref<UITableViewCell> KBChatViewModel::cellForRowAtIndexPath(UITableView& tableView,
                                                            const NSIndexPath& indexPath) {
    if (indexPath.row < 0 || size_t(indexPath.row) >= messages.size()) return nullptr;
    const auto& m = messages[size_t(indexPath.row)];
    if (m->owner == KBChatMessageOwnerOther || m->owner == KBChatMessageOwnerSelf) {
        // Private or group layout follows the shared manager's mode, not this model's chatMode
        // field.
        std::string identifier = kQELChatOwnSingleCellIdentifier;
        if (m->owner == KBChatMessageOwnerOther)
            identifier = KBChatUtManage::shared()->chatMode() == KBChatModePrivate
                             ? kQELChatOtherSingleCellIdentifier
                             : kQELChatOtherGroupCellIdentifier;
        auto cell = std::dynamic_pointer_cast<KBChatCell>(
            tableView.dequeueReusableCellWithIdentifier(identifier));
        if (!cell) return nullptr;
        // The index must be set before the cell is configured with the message; it is refreshed
        // only when the row is served.
        m->index = indexPath.row;
        cell->configCellWithMessage(m);
        cell->delegate = chatController;
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<KBChatSystemCell>(
        tableView.dequeueReusableCellWithIdentifier(kQELChatSystemCellIdentifier));
    if (cell) cell->configCellWithMessage(m);
    return cell;
}

void KBChatViewModel::sendMessage(KBChatServer*, const Ref<KBChatBaseMessage>& message,
                                  double progress) {
    LOG_INFO("chatServer send message:%s\nit will call chatVM block",
             message ? message->description().c_str() : "(null)");
    if (sendMessageBlock) sendMessageBlock(message, progress);
}

void KBChatViewModel::receiveMessage(KBChatServer*, const Ref<KBChatBaseMessage>& message,
                                     double progress) {
    LOG_INFO("chatServer recieve message:%s\nit will call chatVM block",
             message ? message->description().c_str() : "(null)");
    // A null message is not listed, yet the block still runs and must accept null. Listing comes
    // first, so a block that reloads the table gets the new row.
    if (message) messages.push_back(message);
    if (receiveMessageBlock) receiveMessageBlock(message, progress);
}
