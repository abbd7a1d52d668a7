#pragma once
// Pictures and playable assets for album items. Results are delivered
// asynchronously: images on the main queue, video assets on a background
// queue, as on the device.
#include <atomic>
#include <functional>
#include <optional>

#include "AVFoundation/AVURLAsset.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSError.h"
#include "Photos/PHAsset.h"
#include "UIKit/Image/UIImage.h"

using PHImageRequestID = int32_t;

enum class PHImageContentMode : int { AspectFit = 0, AspectFill = 1, Default = 0 };

// Asks for the picture at its own size.
inline constexpr CGSize PHImageManagerMaximumSize = CGSize{-1, -1};

struct PHImageRequestOptions {};
struct PHVideoRequestOptions {};

// What comes with a result besides the image or asset.
struct PHImageResultInfo {
    // Set when there is no result.
    std::optional<NSError> error;
};

class PHImageManager : public NSObject {
    PF_CLASS(PHImageManager, NSObject)
  public:
    using ImageHandler = std::function<void(UIImageRef result, const PHImageResultInfo& info)>;
    using VideoHandler = std::function<void(Ref<AVAsset> asset, const PHImageResultInfo& info)>;

    static Ref<PHImageManager> defaultManager();

    // The picture scaled to fit within (AspectFit) or cover (AspectFill)
    // `targetSize` in pixels, never enlarged; the handler gets null and an
    // error for a video or a file that cannot be read.
    PHImageRequestID requestImageForAsset(const Ref<PHAsset>& asset, CGSize targetSize,
                                          PHImageContentMode contentMode,
                                          const std::optional<PHImageRequestOptions>& options,
                                          ImageHandler resultHandler);
    // An AVURLAsset of the video's file; null and an error for an image.
    PHImageRequestID requestAVAssetForVideo(const Ref<PHAsset>& asset,
                                            const std::optional<PHVideoRequestOptions>& options,
                                            VideoHandler resultHandler);

  private:
    std::atomic<PHImageRequestID> nextRequest_{1};
};
