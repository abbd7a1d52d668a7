/*
 * Shows a session's frames in a layer by way of an output that the layer creates and adds to the
 * session. Frames hop to the main queue before they become the layer's contents.
 */
#include "AVFoundation/CaptureVideoPreviewLayer.h"

#include "AVFoundation/AVPlayerLayer.h"
#include "Dispatch/Dispatch.h"

void AVCapturePreviewOutput::receiveFrame(const CGImageRef& frame) {
    // The layer is captured weakly: a frame still queued when the layer goes away is dropped.
    dispatch_async(dispatch_get_main_queue(), [weak = layer, frame] {
        if (auto l = weak.lock()) l->show(frame);
    });
}

namespace {

std::string_view contentsGravityFor(const std::string& videoGravity) {
    if (videoGravity == AVLayerVideoGravityResizeAspectFill) return kCAGravityResizeAspectFill;
    if (videoGravity == AVLayerVideoGravityResize) return kCAGravityResize;
    // Unknown gravity names end up here too, as aspect fit.
    return kCAGravityResizeAspect;
}

}  // namespace

AVCaptureVideoPreviewLayer::AVCaptureVideoPreviewLayer() {
    setVideoGravity(AVLayerVideoGravityResizeAspect);
}

Ref<AVCaptureVideoPreviewLayer> AVCaptureVideoPreviewLayer::layerWithSession(
    const Ref<AVCaptureSession>& session) {
    auto layer = alloc<AVCaptureVideoPreviewLayer>();
    layer->session_ = session;
    if (session) {
        layer->sink_ = alloc<AVCapturePreviewOutput>();
        // Set before addOutput(), since a running session may deliver a frame as soon as the
        // output joins.
        layer->sink_->layer = layer;
        session->addOutput(layer->sink_);
    }
    return layer;
}

void AVCaptureVideoPreviewLayer::setVideoGravity(const std::string& gravity) {
    videoGravity_ = gravity;
    setContentsGravity(contentsGravityFor(gravity));
}

void AVCaptureVideoPreviewLayer::show(const CGImageRef& frame) {
    setContents(frame);
}
