/*
 * Builds one history-search row from a matched message, copying its title and content and keeping
 * the message itself; userID stays empty here.
 */
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"

Ref<KBMessageSearchResultModel> KBMessageSearchResultModel::initWithMessage(
    const Ref<KBChatBaseMessage>& message) {
    if (!message) return nullptr;
    auto row = alloc<KBMessageSearchResultModel>();
    row->message = message;
    row->title = message->title;
    row->text = message->content;
    return row;
}
