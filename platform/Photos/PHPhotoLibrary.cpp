/*
 * Saves pictures and videos to the album through change blocks. performChangesAndWait checks
 * permission, points a thread-local list at its own vector and runs the block; the creation
 * requests made inside add themselves to that list through record. Only after the block returns
 * are the files written, in the order requested. performChanges does the same on a background
 * queue.
 */
#include "Photos/PHPhotoLibrary.h"

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Photos/PhotoAlbum.h"
#include "Photos/PhotoErrors.h"

namespace {

using platform::PermissionKind;
using platform::Permissions;
using platform::PermissionStatus;

struct LibrarySlot {
    Ref<PHPhotoLibrary> library = alloc<PHPhotoLibrary>();
};

// The requests the change block running on this thread made. A change block
// runs on one thread from start to end, so this marks that scope only.
thread_local std::vector<Ref<PHAssetChangeRequest>>* tCurrentChanges = nullptr;

// Outside a change block there is no list, so the request is dropped and the caller gets null. The
// same happens on a second thread started by the block, since the list pointer belongs to one
// thread.
Ref<PHAssetChangeRequest> record(Ref<PHAssetChangeRequest> request) {
    if (!tCurrentChanges) return nullptr;
    tCurrentChanges->push_back(request);
    return request;
}

}  // namespace

Ref<PHAssetChangeRequest> PHAssetChangeRequest::creationRequestForAssetFromImage(
    const UIImageRef& image) {
    if (!image) return nullptr;
    auto request = alloc<PHAssetChangeRequest>();
    request->image_ = image;
    return record(request);
}

Ref<PHAssetChangeRequest> PHAssetChangeRequest::creationRequestForAssetFromVideoAtFileURL(
    const NSURL& url) {
    // Only the path is noted here; whether it names a video is checked when the changes are
    // carried out.
    if (!url.isFileURL()) return nullptr;
    auto request = alloc<PHAssetChangeRequest>();
    request->videoPath_ = url.path();
    return record(request);
}

Ref<PHPhotoLibrary> PHPhotoLibrary::sharedPhotoLibrary() {
    return platform::Runtime::current().slot<LibrarySlot>().library;
}

PHAuthorizationStatus PHPhotoLibrary::authorizationStatus() {
    // The cast carries the number over, so PermissionStatus and PHAuthorizationStatus must keep
    // matching values.
    return PHAuthorizationStatus(int(Permissions::status(PermissionKind::Photos)));
}

void PHPhotoLibrary::requestAuthorization(std::function<void(PHAuthorizationStatus)> handler) {
    // Permission is requested on the calling thread, even without a handler; only the answer is
    // delivered from the background queue.
    const auto status = PHAuthorizationStatus(int(Permissions::request(PermissionKind::Photos)));
    if (!handler) return;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [handler = std::move(handler), status] { handler(status); });
}

bool PHPhotoLibrary::performChangesAndWait(const std::function<void()>& changeBlock,
                                           NSError* error) {
    if (Permissions::request(PermissionKind::Photos) != PermissionStatus::Authorized) {
        setError(error, platform::photos::accessDeniedError());
        return false;
    }
    std::vector<Ref<PHAssetChangeRequest>> changes;
    // Remembering the outer list lets change blocks nest. An inner call collects and saves its own
    // requests, then the outer block goes on recording into its own list.
    auto* outer = tCurrentChanges;
    tCurrentChanges = &changes;
    if (changeBlock) changeBlock();
    tCurrentChanges = outer;
    // Stops at the first failure. Changes already written stay in the album, so a false result
    // does not mean that nothing was saved.
    for (const auto& change : changes) {
        // A request holds either an image or a video path, so one without an image is handled as a
        // video.
        if (change->image_) {
            auto png = UIImagePNGRepresentation(change->image_);
            if (!png) {
                setError(error, platform::photos::unreadableItemError());
                return false;
            }
            change->created_ = platform::photos::saveToAlbum(*png, "IMG", "png", error);
        } else {
            // Judged by the file name, before anything is copied.
            if (platform::photos::typeOfName(change->videoPath_) !=
                platform::photos::AlbumItemType::Video) {
                setError(error, platform::photos::unreadableItemError());
                return false;
            }
            change->created_ = platform::photos::copyToAlbum(change->videoPath_, "VID", error);
        }
        // `error` was already passed to the save or copy call, so it is not set again here.
        if (!change->created_) return false;
    }
    return true;
}

void PHPhotoLibrary::performChanges(std::function<void()> changeBlock,
                                    Completion completionHandler) {
    // The queued block holds this reference so that the library outlives the work.
    auto self = std::static_pointer_cast<PHPhotoLibrary>(shared_from_this());
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [self, block = std::move(changeBlock), done = std::move(completionHandler)] {
                       NSError error;
                       // The block runs here, on the queue's thread, so its requests land in the
                       // list that performChangesAndWait sets up on that same thread.
                       const bool ok = self->performChangesAndWait(block, &error);
                       if (done) done(ok, ok ? std::nullopt : std::optional<NSError>(error));
                   });
}

// Reads the same Photos permission as PHPhotoLibrary, again matching the enums by number.
ALAuthorizationStatus ALAssetsLibrary::authorizationStatus() {
    return ALAuthorizationStatus(int(Permissions::status(PermissionKind::Photos)));
}
