/*
 * Turns camera frames into QR code objects for a delegate. The setters store the delegate, queue,
 * wanted types and area of interest under one mutex; each frame works on a copy of them, decodes
 * on the calling thread and queues the result for the delegate. The output must belong to a
 * session before types are set, and it needs a delegate and a wanted type before it reports
 * anything.
 */
#include "AVFoundation/CaptureMetadataOutput.h"

#include <algorithm>

#include "CoreImage/CIDetector.h"
#include "CoreImage/CIImage.h"

Ref<AVMetadataMachineReadableCodeObject> AVMetadataMachineReadableCodeObject::make(std::string type,
                                                                                   std::string text,
                                                                                   CGRect bounds) {
    auto object = alloc<AVMetadataMachineReadableCodeObject>();
    object->type_ = std::move(type);
    object->stringValue_ = std::move(text);
    object->bounds_ = bounds;
    return object;
}

void AVCaptureMetadataOutput::setMetadataObjectsDelegate(
    const Weak<AVCaptureMetadataOutputObjectsDelegate>& delegate, dispatch_queue_t queue) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    // Until this is called the queue is null and receiveFrame drops its frames.
    queue_ = queue ? std::move(queue) : dispatch_get_main_queue();
}

Weak<AVCaptureMetadataOutputObjectsDelegate> AVCaptureMetadataOutput::metadataObjectsDelegate()
    const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

std::vector<std::string> AVCaptureMetadataOutput::availableMetadataObjectTypes() const {
    if (!session()) return {};
    return {AVMetadataObjectTypeQRCode};
}

std::vector<std::string> AVCaptureMetadataOutput::metadataObjectTypes() const {
    std::lock_guard lock(mutex_);
    return types_;
}

// Keeps the available types once each, in the order given: QR, QR and an unknown type become just
// QR. Before the output joins a session nothing is available, so the stored list ends up empty.
void AVCaptureMetadataOutput::setMetadataObjectTypes(const std::vector<std::string>& types) {
    const auto available = availableMetadataObjectTypes();
    std::vector<std::string> kept;
    for (const auto& t : types) {
        if (std::find(available.begin(), available.end(), t) != available.end() &&
            std::find(kept.begin(), kept.end(), t) == kept.end())
            kept.push_back(t);
    }
    std::lock_guard lock(mutex_);
    types_ = std::move(kept);
}

CGRect AVCaptureMetadataOutput::rectOfInterest() const {
    std::lock_guard lock(mutex_);
    return rectOfInterest_;
}

void AVCaptureMetadataOutput::setRectOfInterest(CGRect rect) {
    std::lock_guard lock(mutex_);
    // A negative size is turned round so the containment test works: x 0.5 with width -0.5 becomes
    // x 0 with width 0.5.
    rectOfInterest_ = CGRectStandardize(rect);
}

void AVCaptureMetadataOutput::receiveFrame(const CGImageRef& frame) {
    Weak<AVCaptureMetadataOutputObjectsDelegate> delegate;
    dispatch_queue_t queue;
    CGRect interest;
    bool wantsQR = false;
    {
        // The settings are copied so that decoding runs without the lock: setters need not wait
        // for it, and a change takes effect from the next frame.
        std::lock_guard lock(mutex_);
        delegate = delegate_;
        queue = queue_;
        interest = rectOfInterest_;
        wantsQR =
            std::find(types_.begin(), types_.end(), AVMetadataObjectTypeQRCode) != types_.end();
    }
    // These cheap checks come before the decoding, which would be wasted if nobody could get the
    // result.
    if (!frame || !queue || delegate.expired() || !wantsQR) return;
    const Ref<CIDetector> detector = CIDetector::detectorOfType(
        CIDetectorTypeQRCode, nullptr, JsonValue{{CIDetectorAccuracy, CIDetectorAccuracyHigh}});
    const CGFloat w = CGFloat(frame->width()), h = CGFloat(frame->height());
    if (w <= 0 || h <= 0) return;
    std::vector<Ref<AVMetadataObject>> objects;
    for (const auto& feature : detector->featuresInImage(CIImage::imageWithCGImage(frame))) {
        auto code = std::dynamic_pointer_cast<CIQRCodeFeature>(feature);
        if (!code) continue;
        // Core Image's y goes up from the bottom; the frame's goes down.
        const CGRect b = code->bounds();
        // In a 640×480 frame, a code at (64, 48) sized 320×240 becomes x 0.1, y (480 - 48 - 240) /
        // 480 = 0.4, width 0.5 and height 0.5.
        const CGRect normalised = CGRectMake(b.origin.x / w, (h - b.origin.y - b.size.height) / h,
                                             b.size.width / w, b.size.height / h);
        // A code that is partly outside the area is left out, not clipped.
        if (!CGRectContainsRect(interest, normalised)) continue;
        objects.push_back(AVMetadataMachineReadableCodeObject::make(
            AVMetadataObjectTypeQRCode, code->messageString(), normalised));
    }
    // The delegate gets no call for a frame without codes, so it is not told when a code leaves
    // the view.
    if (objects.empty()) return;
    // The strong reference keeps this output alive until the block has run. The delegate stays
    // weak and is locked only there, so one destroyed in the meantime is skipped.
    auto self = std::static_pointer_cast<AVCaptureMetadataOutput>(shared_from_this());
    dispatch_async(queue, [self, delegate, objects = std::move(objects)] {
        if (auto d = delegate.lock())
            d->didOutputMetadataObjects(*self, objects, self->connection());
    });
}
