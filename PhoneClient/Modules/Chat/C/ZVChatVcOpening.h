#pragma once
// How this library opens the chat screen (`ZVChatVc`): the chats tab opens
// a conversation through this one entry, which the chat screen fills when
// it registers itself. While no chat screen is registered, a call logs one
// line naming the missing screen (the first time in a runtime) and does
// nothing visible: no screen, no completion.
//
// The parameters are those of the chat screen's opening: the source screen,
// a conversation record (Ref<KBMSGConversation>) or a target id
// (std::string), and the completion. The entry lives in the current
// runtime. Main thread only.
#include <any>
#include <functional>

#include "app/Base/ZVOpeners.h"

namespace ZVChatVcOpening {

using PushFromVC = ZVOpener<void(const Ref<UIViewController>& from, const std::any& requestParams,
                                 std::function<void()> success)>;

// The current runtime's entry; `set` registers the chat screen's opening.
PushFromVC& pushFromVC();

}  // namespace ZVChatVcOpening
