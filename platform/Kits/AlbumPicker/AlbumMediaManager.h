#pragma once
// The album picker's media services: pictures of album items, the 640×480
// export of a video, saving to the album and asking for its permission.
// Results come back on the main queue.
#include <functional>
#include <optional>
#include <string>

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Photos/PHAsset.h"
#include "Photos/PHPhotoLibrary.h"
#include "UIKit/Image/UIImage.h"

class AlbumMediaManager : public NSObject {
    PF_CLASS(AlbumMediaManager, NSObject)
  public:
    AlbumMediaManager() = default;
    static Ref<AlbumMediaManager> manager();

    // The picture of an image item fitting `width` pixels across (0: its own
    // size), or a video item's first frame. isDegraded is always false here:
    // there is no quick low-quality first answer.
    void getPhotoWithAsset(
        const Ref<PHAsset>& asset, double width,
        std::function<void(UIImageRef photo, bool isDegraded, std::optional<NSError> error)>
            completion);

    // Exports a video item in `presetName` (AVAssetExportPreset640x480)
    // to an MP4 file of its own in the temporary folder; success gets its
    // path, failure a message and the error.
    void getVideoOutputPathWithAsset(
        const Ref<PHAsset>& asset, const std::string& presetName,
        std::function<void(const std::string& outputPath)> success,
        std::function<void(const std::string& errorMessage, const std::optional<NSError>& error)>
            failure);

    // Saving: the new item, or the error.
    using SaveCompletion =
        std::function<void(Ref<PHAsset> asset, const std::optional<NSError>& error)>;
    void savePhoto(const UIImageRef& image, SaveCompletion completion);
    void saveVideo(const NSURL& url, SaveCompletion completion);

    // Asks for the photo library when not asked yet; the completion gets
    // whether access is granted.
    void requestAuthorizationWithCompletion(std::function<void(bool granted)> completion);
    static bool authorizationStatusAuthorized();
};
