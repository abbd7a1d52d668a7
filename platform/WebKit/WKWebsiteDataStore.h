#pragma once
// Where pages keep what outlives them. Only the persistent store exists:
// its local storage lives in the sandbox (Library/WebKit), per origin.
#include <functional>
#include <set>
#include <string>

#include "Core/NSObject.h"
#include "WebKit/WKFrameInfo.h"

inline constexpr const char* WKWebsiteDataTypeLocalStorage = "WKWebsiteDataTypeLocalStorage";

class WKWebsiteDataStore : public NSObject {
    PF_CLASS(WKWebsiteDataStore, NSObject)
  public:
    WKWebsiteDataStore() = default;

    // The persistent store of this runtime.
    static Ref<WKWebsiteDataStore> defaultDataStore();
    bool isPersistent() const { return true; }

    // Removes the data of `types` kept for `origin` (only local storage is
    // kept), in every engine, then calls `completion` on the main thread.
    void removeDataOfTypes(const std::set<std::string>& types, const WKSecurityOrigin& origin,
                           std::function<void()> completion);
};
