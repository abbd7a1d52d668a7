/*
 * Turns the two save calls into a change on the shared photo library, then carries its outcome to
 * the main queue. Both calls return without waiting, so the image or path is captured by value and
 * handed back to the completion later.
 */
#include "Photos/SavedPhotosAlbum.h"

#include <sys/stat.h>

#include "Dispatch/Dispatch.h"
#include "Photos/PHPhotoLibrary.h"
#include "Photos/PhotoAlbum.h"
#include "Photos/PhotoErrors.h"

namespace {

// Saves on a background queue and reports on main.
void saveThenReport(std::function<void()> change,
                    std::function<void(std::optional<NSError>)> done) {
    PHPhotoLibrary::sharedPhotoLibrary()->performChanges(
        std::move(change), [done = std::move(done)](bool ok, const std::optional<NSError>& error) {
            // On success any error is dropped, so an empty optional means the item was saved.
            std::optional<NSError> result = ok ? std::nullopt : error;
            dispatch_async(dispatch_get_main_queue(), [done, result] {
                if (done) done(result);
            });
        });
}

}  // namespace

void UIImageWriteToSavedPhotosAlbum(const UIImageRef& image, UIImageSaveCompletion completion,
                                    void* contextInfo) {
    saveThenReport([image] { PHAssetChangeRequest::creationRequestForAssetFromImage(image); },
                   [image, contextInfo, completion = std::move(completion)](auto error) {
                       // A null image must not look like a success: if the library reported no
                       // error, this one is supplied.
                       if (!image && !error) error = platform::photos::unreadableItemError();
                       if (completion) completion(image, error, contextInfo);
                   });
}

bool UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& videoPath) {
    // The type comes from the extension, whatever its case, and the content is not probed. A name
    // of unknown type compares unequal to Video.
    struct stat st {};
    return platform::photos::typeOfName(videoPath) == platform::photos::AlbumItemType::Video &&
           ::stat(videoPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `contextInfo` is passed through untouched, so whatever it points to must outlive the completion
// if the completion uses it.
void UISaveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath,
                                         UIVideoSaveCompletion completion, void* contextInfo) {
    saveThenReport(
        [videoPath] {
            PHAssetChangeRequest::creationRequestForAssetFromVideoAtFileURL(
                NSURL::fileURLWithPath(videoPath));
        },
        [videoPath, contextInfo, completion = std::move(completion)](auto error) {
            if (completion) completion(videoPath, error, contextInfo);
        });
}
