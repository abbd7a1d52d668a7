#pragma once
// The chat screens' start-up registrations: the chats tab opens the chat
// screen through the opening entry (ZVChatVcOpening.h), which this fills.
// The app calls it at start-up; a test calls it when it opens chats through
// the tab. The entry lives in the current runtime.
namespace ZVChatScreens {

void install();

}  // namespace ZVChatScreens
