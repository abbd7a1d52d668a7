#include "WebKit/WKWebsiteDataStore.h"

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "WebKit/LocalStorageFiles.h"
#include "WebKit/WpeWebEngine.h"

namespace {
struct DefaultStore {
    Ref<WKWebsiteDataStore> store = alloc<WKWebsiteDataStore>();
};
}  // namespace

Ref<WKWebsiteDataStore> WKWebsiteDataStore::defaultDataStore() {
    return platform::Runtime::current().slot<DefaultStore>().store;
}

void WKWebsiteDataStore::removeDataOfTypes(const std::set<std::string>& types,
                                           const WKSecurityOrigin& origin,
                                           std::function<void()> completion) {
    auto finish = [completion = std::move(completion)] {
        if (completion) dispatch_async(dispatch_get_main_queue(), completion);
    };
    if (!types.count(WKWebsiteDataTypeLocalStorage)) {
        finish();
        return;
    }
    // Both engines keep their own: the deterministic one's files, and the
    // real one's database when it has run in this runtime.
    platform::webkit::writeLocalStorage(origin, {});
    platform::webkit::removeWpeLocalStorage(origin, std::move(finish));
}
