#pragma once
// Fills the opener slots of the chat side screens: the chat information of
// a one-to-one chat, the forwarding chooser and the sticker editor.
namespace ZVChatSideScreens {
void install();
}  // namespace ZVChatSideScreens
