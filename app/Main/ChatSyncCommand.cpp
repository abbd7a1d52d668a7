/*
 * Registers a control-command hook that checks the room id, starts the unread synchronisation and
 * returns. The history synchronisation is chained in the first one's completion, and its own
 * completion logs the joint result.
 */
#include "app/Main/ChatSyncCommand.h"

#include <string>

#include "Automation/ControlCommands.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"

namespace app {

namespace {

// The listed conversation of the room (its latest id is what the unread
// reply said), else the stored or a new one.
Ref<KBMSGConversation> conversationOf(const std::string& room) {
    for (const auto& c : KBChatManager::sharedManager()->conversations())
        if (c->chatroom == room) return c;
    return KBMSGConversation::groupConversationWithGroupId(room);
}

}  // namespace

void installChatSyncCommand() {
    automation::setControlCommandHook("chatSync", [](const JsonValue& command) -> std::string {
        auto it = command.find("chatroom");
        // The type is tested before the text is read, so a number or null gets the error answer
        // too.
        if (it == command.end() || !it->is_string() || it->get<std::string>().empty())
            return "chatSync needs a chatroom";
        const std::string room = it->get<std::string>();
        KBChatSync::syncUnread([room](bool unreadOk) {
            // The conversation is looked up only now, so it reflects the unread reply. History
            // runs even when unread failed, but ok=1 needs both.
            KBChatSync::syncHistory(conversationOf(room), [room, unreadOk](bool ok) {
                LOG_INFO("chatSync chatroom=%s ok=%d", kb_logSafe(room).c_str(),
                         unreadOk && ok ? 1 : 0);
            });
        });
        // An empty answer means no error.
        return {};
    });
}

}  // namespace app
