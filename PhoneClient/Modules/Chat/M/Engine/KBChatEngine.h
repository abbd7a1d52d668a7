#pragma once
// The messaging engine's one start-up. Everything the engine needs before
// the first frame, sync or display conversion runs is installed here, in one
// place, so the app and the end-to-end tests start it the same way.
class KBChatEngine {
  public:
    // Installs, once per process (later calls change nothing):
    //  - the chat context, through which displayed messages find a friend's
    //    remark and the open group's member names and roles;
    //  - the push socket's frame handler, which stores, converts and
    //    delivers every pushed chat frame.
    // The app calls it at launch, before the chats tab connects the socket.
    static void start();
    // Whether start() has run in this process.
    static bool started();
};
