#pragma once
// Answers a player's byte requests for a "streaming" asset from the running
// download: one downloader at a time fills its file from some offset, each
// request gets the bytes it asked for as soon as they are there (never more
// than it has left), and finishes once all are delivered. A seek outside the
// downloaded span, or a request before it, restarts the download at that
// offset without caching. Progress and failures go to the loader's delegate.
// One loader per play of one URL; main thread only.
#include <optional>
#include <string>
#include <vector>

#include "AVFoundation/AVAssetResourceLoader.h"
#include "Core/NSObject.h"
#include "Foundation/NSURL.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoDownloadManager.h"

class DGVideoResourceLoader;

class DGVideoResourceLoaderDelegate {
  public:
    virtual ~DGVideoResourceLoaderDelegate() = default;
    // 0…1; 0 while a non-caching download runs or the total is unknown.
    virtual void resourceLoaderCacheProgress(DGVideoResourceLoader& loader, double progress) = 0;
    virtual void failure(DGVideoResourceLoader& loader, const NSError& error) {}
};

class DGVideoResourceLoader : public NSObject,
                              public AVAssetResourceLoaderDelegate,
                              public DGVideoDownloadManagerDelegate {
    PF_CLASS(DGVideoResourceLoader, NSObject)

  public:
    DGVideoResourceLoader() = default;
    ~DGVideoResourceLoader() override;

    bool isSeek = false;
    Weak<DGVideoResourceLoaderDelegate> loaderDelegate;
    std::string path;  // the cache key
    // The address the asset's "streaming" URL stands for, handed to every
    // downloader.
    std::optional<NSURL> originalURL;

    const Ref<DGVideoDownloadManager>& downloadManager() const { return downloadManager_; }
    const std::vector<Ref<AVAssetResourceLoadingRequest>>& requestList() const {
        return requestList_;
    }
    // Cancels the running download (the player, before it drops the loader).
    void cancelDownload();

    // AVAssetResourceLoaderDelegate
    bool shouldWaitForLoadingOfRequestedResource(
        AVAssetResourceLoader& loader, const Ref<AVAssetResourceLoadingRequest>& request) override;
    void didCancelLoadingRequest(AVAssetResourceLoader& loader,
                                 const Ref<AVAssetResourceLoadingRequest>& request) override;

    // DGVideoDownloadManagerDelegate
    void updateCacheProgressIsNeed(DGVideoDownloadManager& manager, bool isCache) override;
    void failure(DGVideoDownloadManager& manager, const NSError& error) override;

  private:
    void handleLoadingRequest(const Ref<AVAssetResourceLoadingRequest>& request);
    void startNewLoadrequest(const Ref<AVAssetResourceLoadingRequest>& request, bool cache);
    void haveCacheProcessRequestList();
    bool configFinishLoadingRequest(const Ref<AVAssetResourceLoadingRequest>& request);

    Ref<DGVideoDownloadManager> downloadManager_;
    std::vector<Ref<AVAssetResourceLoadingRequest>> requestList_;
};
