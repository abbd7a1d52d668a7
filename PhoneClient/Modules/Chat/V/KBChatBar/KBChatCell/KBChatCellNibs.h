#pragma once
// The layout files of the message cells and their content views, as nib
// builders: "KBChatOwnCell", "KBChatOtherCell", "KBChatSystemCell",
// "KBChatImageMessageView", "KBChatVoiceMessageView",
// "KBChatMoneyMessageView", "KBChatNameCardMessageView",
// "KBChatUnknownMessageView". The geometry here is the chat's own: avatars
// 40 points at the row's side, the content area beside them, the state mark
// beside the content area.
class UITableView;

namespace KBChatCellNibs {

// Registers the builders (once per process; later calls do nothing).
void install();

// Registers the message cells and the notice cell on a message table under
// their reuse identifiers.
void registerCells(UITableView& table);

}  // namespace KBChatCellNibs
