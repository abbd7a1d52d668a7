#pragma once
// The real engine's per-runtime state: the web context and its website
// data manager (folders in the sandbox), and the GLib source that serves
// them from the main loop.
#include <wpe/webkit.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::webkit {

class GLibLoopSource;

struct WpeRuntime {
    WpeRuntime() = default;
    ~WpeRuntime();
    WpeRuntime(const WpeRuntime&) = delete;
    WpeRuntime& operator=(const WpeRuntime&) = delete;

    // The runtime's context, made (with the process's one-time backend set-up)
    // on first use.
    WebKitWebContext* context();
    WebKitWebsiteDataManager* dataManager() const { return data_; }
    bool started() const { return context_ != nullptr; }

  private:
    WebKitWebContext* context_ = nullptr;
    WebKitWebsiteDataManager* data_ = nullptr;
    std::shared_ptr<GLibLoopSource> source_;
    std::optional<std::string> savedDataHome_, savedCacheHome_;
};

WpeRuntime& wpeRuntime();

}  // namespace platform::webkit
