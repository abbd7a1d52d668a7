#pragma once
// The control socket's "chatSync" command: {"cmd":"chatSync","chatroom":"R"}
// runs the unread synchronisation and then the history synchronisation of
// room R, as opening that chat does, so a driver can bring a room up to the
// service without the chat screen. It answers once both are started; the
// log says how they ended ("chatSync chatroom=… ok=1"). The driver watches
// the store for the rows.
namespace app {

void installChatSyncCommand();

}  // namespace app
