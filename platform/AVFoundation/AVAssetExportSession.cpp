/*
 * Runs one video export per session on a global queue and reports the result through status and
 * error. The caller creates the session, sets the output URL and type, starts it and reads the
 * outcome in the handler. The job reads those settings when it begins running, so they should be
 * set before the start. The mutex guards the URL, type and error, while the status and the two
 * flags are atomic.
 */
#include "AVFoundation/AVAssetExportSession.h"

#include "AVFoundation/AVURLAsset.h"
#include "Dispatch/Dispatch.h"
#include "Media/MediaErrors.h"
#include "Media/MediaExporter.h"

Ref<AVAssetExportSession> AVAssetExportSession::exportSessionWithAsset(
    const Ref<AVAsset>& asset, const std::string& presetName) {
    if (!asset || presetName != AVAssetExportPreset640x480) return nullptr;
    auto session = alloc<AVAssetExportSession>();
    session->asset_ = asset;
    session->presetName_ = presetName;
    return session;
}

std::optional<NSURL> AVAssetExportSession::outputURL() const {
    std::lock_guard lock(mutex_);
    return outputURL_;
}

void AVAssetExportSession::setOutputURL(const NSURL& url) {
    std::lock_guard lock(mutex_);
    outputURL_ = url;
}

std::string AVAssetExportSession::outputFileType() const {
    std::lock_guard lock(mutex_);
    return outputFileType_;
}

void AVAssetExportSession::setOutputFileType(std::string type) {
    std::lock_guard lock(mutex_);
    outputFileType_ = std::move(type);
}

std::optional<NSError> AVAssetExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void AVAssetExportSession::cancelExport() {
    // Only raises a flag that is never lowered. Set before the start, it makes an otherwise valid
    // export end as Cancelled, with the handler still called.
    cancel_ = true;
}

void AVAssetExportSession::finish(AVAssetExportSessionStatus status, std::optional<NSError> error) {
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }
    // The status changes after the error is stored, so a thread that sees a final status also
    // finds the matching error.
    status_ = status;
}

void AVAssetExportSession::exportAsynchronouslyWithCompletionHandler(
    std::function<void()> handler) {
    auto expected = AVAssetExportSessionStatus::Unknown;
    // Only the first call gets from Unknown to Waiting. Later calls return without running their
    // handler, even after a failure, so another attempt needs a new session.
    if (!status_.compare_exchange_strong(expected, AVAssetExportSessionStatus::Waiting)) return;
    auto self = std::static_pointer_cast<AVAssetExportSession>(shared_from_this());
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, handler] {
        self->status_ = AVAssetExportSessionStatus::Exporting;
        auto asset = std::dynamic_pointer_cast<AVURLAsset>(self->asset_);
        auto url = self->outputURL();
        const std::string type = self->outputFileType();
        auto fail = [&](int64_t code, const std::string& what) {
            self->finish(AVAssetExportSessionStatus::Failed,
                         NSError::make(AVFoundationErrorDomain, code, what));
        };
        // The checks run in order, so a bad source or output reports Failed even if the export was
        // also cancelled. An empty file type is accepted.
        if (!asset || !asset->isFileURL()) {
            fail(AVErrorExportFailed, "only file assets are exported");
        } else if (!url || !url->isFileURL()) {
            fail(AVErrorExportFailed, "the output URL is missing or not a file URL");
        } else if (!type.empty() && type != AVFileTypeMPEG4) {
            fail(AVErrorExportFailed, "the output file type " + type + " is not offered");
        } else if (self->cancel_) {
            self->finish(AVAssetExportSessionStatus::Cancelled,
                         NSError::make(AVFoundationErrorDomain, AVErrorOperationCancelled,
                                       "the export was cancelled"));
        } else {
            platform::ExportRequest request;
            request.sourcePath = asset->URL().path();
            request.outputPath = url->path();
            request.optimizeForNetworkUse = self->optimize_;
            // The exporter gets the address of the live flag, so cancelExport can reach a running
            // export; the captured self keeps the flag alive.
            request.cancel = &self->cancel_;
            NSError error;
            if (platform::MediaExporter::exportVideo(request, &error))
                self->finish(AVAssetExportSessionStatus::Completed, std::nullopt);
            else
                self->finish(error.code == AVErrorOperationCancelled
                                 ? AVAssetExportSessionStatus::Cancelled
                                 : AVAssetExportSessionStatus::Failed,
                             error);
        }
        // Reached from every branch, so the handler must look at the status to tell success from
        // failure.
        if (handler) handler();
    });
}
