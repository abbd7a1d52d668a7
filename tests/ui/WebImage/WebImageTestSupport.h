#pragma once
// The loopback image server of the remote image tests, with the app's image
// facade installed as the loader's cache, and a recorder for the facade's
// four-argument completions.
#include <mutex>
#include <vector>

#include "Core/MainThread.h"
#include "app/Tools/JTWebImageManager.h"
#include "platform/Kits/RemoteImage/RemoteImageTestSupport.h"

namespace webimage_test {

using namespace remoteimage_test;

struct FacadeReport {
    UIImageRef image;
    std::optional<NSError> error;
    ImageCacheType source;
    std::optional<NSURL> url;
    bool onMain;
};

class FacadeReports {
  public:
    JTWebImageCompletion completion() {
        return [this](const UIImageRef& image, const std::optional<NSError>& error,
                      ImageCacheType source, const std::optional<NSURL>& url) {
            std::lock_guard lock(mutex_);
            list_.push_back({image, error, source, url, platform::isMainThread()});
        };
    }
    std::vector<FacadeReport> list() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return list_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<FacadeReport> list_;
};

class WebImageTest : public RemoteImageTest {
  protected:
    Ref<JTWebImageManager> facade = JTWebImageManager::sharedManager();
};

}  // namespace webimage_test
