#pragma once
#include <string>

#include "Vessa/Networking/Files/KBFileRequests.h"

// The file put of a chat message. It stays out of the same-URL registry: a
// second image sent while the first is still uploading must not cancel the
// first, or that message would never be sent.
class KBChatMessagePutReuqest : public KBPutImageReuqest {
    PF_CLASS(KBChatMessagePutReuqest, KBPutImageReuqest)
  public:
    std::string ID() const override { return ""; }
};
