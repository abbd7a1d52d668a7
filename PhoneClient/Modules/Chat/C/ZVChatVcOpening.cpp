/*
 * Keeps the chat screen's opener in a slot of the current runtime, so each runtime has its own
 * registration.
 */
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"

#include "Core/Runtime.h"

namespace {

struct ChatVcOpeningSlot {
    ZVChatVcOpening::PushFromVC pushFromVC{"ZVChatVc.pushFromVC"};
};

}  // namespace

namespace ZVChatVcOpening {

PushFromVC& pushFromVC() {
    return platform::Runtime::current().slot<ChatVcOpeningSlot>().pushFromVC;
}

}  // namespace ZVChatVcOpening
