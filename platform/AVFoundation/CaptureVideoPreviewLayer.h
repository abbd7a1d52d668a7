#pragma once
// A layer showing what its session's camera sees: the latest frame while
// the session runs, placed by the video gravity. Frames arrive on the thread
// that shows them; the layer takes them on the main queue.
#include <string>

#include "AVFoundation/CaptureSession.h"
#include "QuartzCore/CALayer.h"

class AVCaptureVideoPreviewLayer;

// The output through which a session hands a preview layer its frames.
class AVCapturePreviewOutput : public AVCaptureOutput {
    PF_CLASS(AVCapturePreviewOutput, AVCaptureOutput)
  public:
    AVCapturePreviewOutput() = default;
    Weak<AVCaptureVideoPreviewLayer> layer;

  protected:
    void receiveFrame(const CGImageRef& frame) override;
};

class AVCaptureVideoPreviewLayer : public CALayer {
    PF_CLASS(AVCaptureVideoPreviewLayer, CALayer)
  public:
    AVCaptureVideoPreviewLayer();
    static Ref<AVCaptureVideoPreviewLayer> layerWithSession(const Ref<AVCaptureSession>& session);

    Ref<AVCaptureSession> session() const { return session_.lock(); }
    const std::string& videoGravity() const { return videoGravity_; }
    // AVLayerVideoGravity… (AVFoundation/AVPlayerLayer.h); aspect by default.
    void setVideoGravity(const std::string& gravity);

  private:
    friend class AVCapturePreviewOutput;
    void show(const CGImageRef& frame);

    Weak<AVCaptureSession> session_;
    Ref<AVCapturePreviewOutput> sink_;
    std::string videoGravity_;
};
