#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"

#include <mutex>

#include "Core/Runtime.h"

namespace {
struct SharedChatContext {
    std::mutex mutex;  // a first use may race from two threads
    Ref<KBChatUtManage> context;
};
}  // namespace

Ref<KBChatUtManage> KBChatUtManage::shared() {
    auto& s = platform::Runtime::current().slot<SharedChatContext>();
    std::lock_guard lock(s.mutex);
    if (!s.context) s.context = alloc<KBChatUtManage>();
    return s.context;
}
