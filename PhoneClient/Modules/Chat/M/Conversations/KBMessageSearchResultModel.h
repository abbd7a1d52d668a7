#pragma once
// One row of the history search: a conversation in which messages matched,
// with the line shown under its title and the first matching message.
#include <string>

#include "Core/NSObject.h"

class KBChatBaseMessage;

class KBMessageSearchResultModel : public NSObject {
    PF_CLASS(KBMessageSearchResultModel, NSObject)
  public:
    // A row for `message`: its title and content; nullptr for no message.
    static Ref<KBMessageSearchResultModel> initWithMessage(const Ref<KBChatBaseMessage>& message);

    std::string title;               // title of the conversation
    std::string text;                // the line shown under the title
    Ref<KBChatBaseMessage> message;  // the first match, as displayed
    std::string userID;              // the peer of a one-to-one chat; "" for a group
};
