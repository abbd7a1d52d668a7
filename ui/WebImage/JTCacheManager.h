#pragma once
// Measures and empties the disk part of the shared image cache, through the
// image facade, with its own jobs kept in order on a private serial queue.
#include <cstdint>
#include <functional>
#include <string>

#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"

class JTCacheManager : public NSObject {
    PF_CLASS(JTCacheManager, NSObject)
  public:
    static Ref<JTCacheManager> sharedManager();

    JTCacheManager();
    ~JTCacheManager() override;

    // Bytes of the image cache's disk part, counted after every clean asked
    // for before this call has finished. Blocks the caller.
    uint64_t getSize();
    void cleanDisk();
    // Returns at once; `completion` (may be empty) runs once on main when
    // the disk part is empty.
    void cleanDiskWithCompletionBlock(std::function<void()> completion);

    const dispatch_queue_t& ioQueue() const { return ioQueue_; }
    void setIoQueue(dispatch_queue_t queue) { ioQueue_ = std::move(queue); }
    const std::string& diskCachePath() const { return diskCachePath_; }
    void setDiskCachePath(std::string path) { diskCachePath_ = std::move(path); }

  private:
    dispatch_queue_t ioQueue_;
    std::string diskCachePath_;
};
