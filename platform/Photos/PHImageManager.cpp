/*
 * Serves album pictures and videos through handlers called from dispatch queues. Each request
 * takes a number, notes the file path if the asset has the right kind, and queues the rest of the
 * work. An empty path stands for a missing asset or one of the wrong kind, so those failures reach
 * the handler the same way as a success does.
 */
#include "Photos/PHImageManager.h"

#include <algorithm>
#include <cmath>

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Photos/PhotoErrors.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImageGraphics.h"

namespace {

// Kept in a slot of the current Runtime, from which defaultManager takes it.
struct ManagerSlot {
    Ref<PHImageManager> manager = alloc<PHImageManager>();
};

// The pixel size a picture of `size` gets for the request.
CGSize scaledSize(CGSize size, CGSize target, PHImageContentMode mode) {
    // A target side of zero or less means no scaling, which is how PHImageManagerMaximumSize (-1,
    // -1) yields the full picture.
    if (target.width <= 0 || target.height <= 0 || size.width <= 0 || size.height <= 0) {
        return size;
    }
    const double fx = target.width / size.width, fy = target.height / size.height;
    // For 4000×3000 and a 200×200 target the factors are 0.05 and 0.0667. AspectFit takes the
    // smaller and gives 200×150; AspectFill takes the larger and gives 267×200, with no cropping.
    // The cap at 1 prevents enlarging.
    const double f =
        std::min(1.0, mode == PHImageContentMode::AspectFill ? std::max(fx, fy) : std::min(fx, fy));
    return CGSize{std::max(1.0, std::round(size.width * f)),
                  std::max(1.0, std::round(size.height * f))};
}

// The image's size is in points, so it is multiplied by its scale to compare pixels with the
// target. An image whose scale is not 1 is redrawn even at an unchanged pixel size, so the result
// has one point per pixel.
UIImageRef scaled(const UIImageRef& image, CGSize target, PHImageContentMode mode) {
    const CGSize pixels{image->size().width * image->scale(),
                        image->size().height * image->scale()};
    const CGSize size = scaledSize(pixels, target, mode);
    if (size.width == pixels.width && size.height == pixels.height && image->scale() == 1) {
        return image;
    }
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    image->drawInRect(CGRect{{0, 0}, size});
    // The picture has to be taken before the context is ended, and the begin and end calls must
    // stay paired.
    UIImageRef out = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return out;
}

}  // namespace

Ref<PHImageManager> PHImageManager::defaultManager() {
    return platform::Runtime::current().slot<ManagerSlot>().manager;
}

PHImageRequestID PHImageManager::requestImageForAsset(const Ref<PHAsset>& asset, CGSize targetSize,
                                                      PHImageContentMode contentMode,
                                                      const std::optional<PHImageRequestOptions>&,
                                                      ImageHandler resultHandler) {
    // The counter is atomic, so requests from several threads get different numbers.
    const PHImageRequestID id = nextRequest_++;
    std::string path;
    if (asset && asset->mediaType() == PHAssetMediaType::Image) path = asset->filePath();
    // Captures by value, which keeps the asset referenced until the block has run. Decoding and
    // scaling also happen on the main queue. The test for an empty path comes first because
    // `asset` may be null in that case.
    dispatch_async(dispatch_get_main_queue(), [=, handler = std::move(resultHandler)] {
        PHImageResultInfo info;
        UIImageRef image;
        // Read again: the file may have changed or gone since the fetch.
        if (!path.empty() && platform::photos::itemWithIdentifier(asset->localIdentifier())) {
            if (auto decoded = UIImage::imageWithContentsOfFile(path)) {
                image = scaled(decoded, targetSize, contentMode);
            }
        }
        // One error covers a wrong kind, a vanished item and a failed decode.
        if (!image) info.error = platform::photos::unreadableItemError();
        if (handler) handler(image, info);
    });
    return id;
}

PHImageRequestID PHImageManager::requestAVAssetForVideo(const Ref<PHAsset>& asset,
                                                        const std::optional<PHVideoRequestOptions>&,
                                                        VideoHandler resultHandler) {
    const PHImageRequestID id = nextRequest_++;
    const bool video = asset && asset->mediaType() == PHAssetMediaType::Video;
    const std::string path = video ? asset->filePath() : std::string();
    // The handler runs on this background queue, so a caller that touches the interface must
    // switch to the main queue itself.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [path, handler = std::move(resultHandler)] {
                       PHImageResultInfo info;
                       Ref<AVAsset> result;
                       if (!path.empty()) {
                           result = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
                       } else {
                           info.error = platform::photos::unreadableItemError();
                       }
                       if (handler) handler(result, info);
                   });
    return id;
}
