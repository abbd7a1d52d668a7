/*
 * Reads pictures from album items, exports videos to temporary MP4 files, and saves new items to
 * the photo library. The manager and the export counter live together in one slot of the current
 * Runtime. Most work ends in a callback that is queued on the main queue through onMain; a still
 * picture's callback is instead called directly from the image manager's handler. Saving a photo
 * and saving a video share saveWith and differ just in the change request they create.
 */
#include "Kits/AlbumPicker/AlbumMediaManager.h"

#include <atomic>
#include <filesystem>

#include "AVFoundation/AVAssetExportSession.h"
#include "AVFoundation/AVAssetImageGenerator.h"
#include "AVFoundation/AVURLAsset.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSPathUtilities.h"
#include "Photos/PHImageManager.h"

namespace fs = std::filesystem;

namespace {

// State held per Runtime. The counter is atomic so that two exports started at once get different
// numbers.
struct ManagerSlot {
    Ref<AlbumMediaManager> manager = alloc<AlbumMediaManager>();
    std::atomic<int> nextExport{1};
};

ManagerSlot& slot() {
    return platform::Runtime::current().slot<ManagerSlot>();
}

// A path in the temporary folder no file has yet.
std::string exportPath() {
    const fs::path folder = NSTemporaryDirectory();
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (;;) {
        // The number is taken before the file exists, so the counter is what keeps two running
        // exports apart. The exists test skips files already in the folder: with numbers 1 and 2
        // present, a fresh counter ends at album-export-3.mp4.
        const fs::path p =
            folder / ("album-export-" + std::to_string(slot().nextExport++) + ".mp4");
        if (!fs::exists(p, ec)) return p.string();
    }
}

// Queues the work even when already on the main thread, so there a completion runs after the
// current call has unwound, not inside it.
void onMain(std::function<void()> work) {
    dispatch_async(dispatch_get_main_queue(), std::move(work));
}

}  // namespace

Ref<AlbumMediaManager> AlbumMediaManager::manager() {
    return slot().manager;
}

void AlbumMediaManager::getPhotoWithAsset(
    const Ref<PHAsset>& asset, double width,
    std::function<void(UIImageRef, bool, std::optional<NSError>)> completion) {
    if (!completion) return;
    // A null asset is not treated as a video; it goes on to the image request below.
    if (asset && asset->mediaType() == PHAssetMediaType::Video) {
        auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
            AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(asset->filePath())));
        NSError error;
        // The comma expression sets the track transform before the frame is copied, so a video
        // recorded sideways gives an upright cover.
        CGImageRef frame = generator ? (generator->setAppliesPreferredTrackTransform(true),
                                        generator->copyCGImageAtTime(kCMTimeZero, nullptr, &error))
                                     : nullptr;
        UIImageRef cover = frame ? UIImage::imageWithCGImage(frame) : nullptr;
        onMain([completion, cover, error] {
            completion(cover, false, cover ? std::nullopt : std::optional<NSError>(error));
        });
        return;
    }
    CGSize target = PHImageManagerMaximumSize;
    // The target only shrinks: a 4000 × 3000 item at width 800 asks for 800 × 600, while an item
    // 600 wide keeps the maximum size and so its own. Width 0 also means its own size.
    if (asset && width > 0 && asset->pixelWidth() > width) {
        target = CGSizeMake(width, width * asset->pixelHeight() / std::max(1, asset->pixelWidth()));
    }
    PHImageManager::defaultManager()->requestImageForAsset(
        asset, target, PHImageContentMode::AspectFit, std::nullopt,
        [completion](UIImageRef image, const PHImageResultInfo& info) {
            completion(image, false, info.error);
        });
}

void AlbumMediaManager::getVideoOutputPathWithAsset(
    const Ref<PHAsset>& asset, const std::string& presetName,
    std::function<void(const std::string&)> success,
    std::function<void(const std::string&, const std::optional<NSError>&)> failure) {
    // Copied into the export handler below, so it holds the failure callback by value and can be
    // called after this method has returned.
    auto fail = [failure](std::string message, std::optional<NSError> error) {
        if (failure) onMain([failure, message, error] { failure(message, error); });
    };
    if (!asset || asset->mediaType() != PHAssetMediaType::Video)
        return fail("not a video", std::nullopt);
    auto session = AVAssetExportSession::exportSessionWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(asset->filePath())), presetName);
    if (!session) return fail("no export session for preset " + presetName, std::nullopt);
    const std::string path = exportPath();
    session->setOutputURL(NSURL::fileURLWithPath(path));
    session->setOutputFileType(AVFileTypeMPEG4);
    session->setShouldOptimizeForNetworkUse(true);
    // The handler holds the session, which keeps it alive once this method returns and lets status
    // and error be read at the end.
    session->exportAsynchronouslyWithCompletionHandler([session, path, success, fail] {
        if (session->status() == AVAssetExportSessionStatus::Completed) {
            if (success) onMain([success, path] { success(path); });
            return;
        }
        // Any outcome other than Completed comes here. A partly written file is removed before the
        // failure is reported, and the error code keeps a missing file from throwing.
        std::error_code ec;
        fs::remove(path, ec);
        fail("export failed", session->error());
    });
}

namespace {

void saveWith(std::function<Ref<PHAssetChangeRequest>()> makeRequest,
              AlbumMediaManager::SaveCompletion completion) {
    // The change block creates the request and the completion block reads it later, so both share
    // this holder, which outlives the call.
    auto request = std::make_shared<Ref<PHAssetChangeRequest>>();
    PHPhotoLibrary::sharedPhotoLibrary()->performChanges(
        [request, makeRequest] { *request = makeRequest(); },
        [request, completion](bool ok, const std::optional<NSError>& error) {
            Ref<PHAsset> asset;
            // The new item is looked up by the identifier the request received. If there was no
            // request or no identifier, the completion gets a null asset with whatever error the
            // library gave.
            if (ok && *request && (*request)->createdIdentifier()) {
                asset = PHAsset::fetchAssetsWithLocalIdentifiers({*(*request)->createdIdentifier()},
                                                                 std::nullopt)
                            ->firstObject();
            }
            if (completion) onMain([completion, asset, error] { completion(asset, error); });
        });
}

}  // namespace

void AlbumMediaManager::savePhoto(const UIImageRef& image, SaveCompletion completion) {
    // The image is captured by value because the change block may run after the caller's reference
    // is gone.
    saveWith([image] { return PHAssetChangeRequest::creationRequestForAssetFromImage(image); },
             std::move(completion));
}

void AlbumMediaManager::saveVideo(const NSURL& url, SaveCompletion completion) {
    saveWith([url] { return PHAssetChangeRequest::creationRequestForAssetFromVideoAtFileURL(url); },
             std::move(completion));
}

void AlbumMediaManager::requestAuthorizationWithCompletion(std::function<void(bool)> completion) {
    PHPhotoLibrary::requestAuthorization([completion](PHAuthorizationStatus status) {
        // Only Authorized counts as granted; any other status gives false.
        if (completion)
            onMain(
                [completion, status] { completion(status == PHAuthorizationStatus::Authorized); });
    });
}

bool AlbumMediaManager::authorizationStatusAuthorized() {
    return PHPhotoLibrary::authorizationStatus() == PHAuthorizationStatus::Authorized;
}
