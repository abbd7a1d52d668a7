#pragma once
// The photo library: its permission and changes to the album. Changes run
// on a background queue and report there, as on the device; without access
// (denied or restricted, or refused when asked) nothing is written.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Photos/Permissions.h"
#include "UIKit/Image/UIImage.h"

enum class PHAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class PHAssetChangeRequest : public NSObject {
    PF_CLASS(PHAssetChangeRequest, NSObject)
  public:
    // Only inside a performChanges block; null elsewhere. The image is stored
    // as PNG, the video copied as it is (mp4 or mov).
    static Ref<PHAssetChangeRequest> creationRequestForAssetFromImage(const UIImageRef& image);
    static Ref<PHAssetChangeRequest> creationRequestForAssetFromVideoAtFileURL(const NSURL& url);

    // The new item's identifier once the change is done.
    const std::optional<std::string>& createdIdentifier() const { return created_; }

  private:
    friend class PHPhotoLibrary;
    UIImageRef image_;
    std::string videoPath_;
    std::optional<std::string> created_;
};

class PHPhotoLibrary : public NSObject {
    PF_CLASS(PHPhotoLibrary, NSObject)
  public:
    using Completion = std::function<void(bool success, const std::optional<NSError>& error)>;

    static Ref<PHPhotoLibrary> sharedPhotoLibrary();
    static PHAuthorizationStatus authorizationStatus();
    // The handler runs on a background queue with the status after asking.
    static void requestAuthorization(std::function<void(PHAuthorizationStatus)> handler);

    void performChanges(std::function<void()> changeBlock, Completion completionHandler);
    // The same, on the calling thread, for callers that wait anyway.
    bool performChangesAndWait(const std::function<void()>& changeBlock, NSError* error);
};

// The AssetsLibrary view of the same permission.
enum class ALAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class ALAssetsLibrary {
  public:
    static ALAuthorizationStatus authorizationStatus();
};
