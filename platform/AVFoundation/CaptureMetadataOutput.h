#pragma once
// Reads machine-readable codes (QR only) from the camera's frames. Each
// frame a running session hands over is decoded with zxing; the codes
// whose whole bounds lie inside `rectOfInterest` and whose type was asked
// for go to the delegate on its queue, one call per frame with any code.
//
// Coordinates (`rectOfInterest`, an object's `bounds`) are normalised to the
// camera frame: 0–1 across and down, origin at the frame's top left.
#include <mutex>
#include <string>
#include <vector>

#include "AVFoundation/CaptureSession.h"
#include "CoreGraphics/CGGeometry.h"
#include "Dispatch/Dispatch.h"

inline constexpr const char* AVMetadataObjectTypeQRCode = "org.iso.QRCode";

class AVMetadataObject : public NSObject {
    PF_CLASS(AVMetadataObject, NSObject)
  public:
    AVMetadataObject() = default;
    const std::string& type() const { return type_; }
    CGRect bounds() const { return bounds_; }

  protected:
    std::string type_;
    CGRect bounds_ = CGRectZero;
};

class AVMetadataMachineReadableCodeObject : public AVMetadataObject {
    PF_CLASS(AVMetadataMachineReadableCodeObject, AVMetadataObject)
  public:
    AVMetadataMachineReadableCodeObject() = default;
    static Ref<AVMetadataMachineReadableCodeObject> make(std::string type, std::string text,
                                                         CGRect bounds);
    // The decoded text (UTF-8).
    const std::string& stringValue() const { return stringValue_; }

  private:
    std::string stringValue_;
};

class AVCaptureMetadataOutput;

class AVCaptureMetadataOutputObjectsDelegate {
  public:
    virtual ~AVCaptureMetadataOutputObjectsDelegate() = default;
    virtual void didOutputMetadataObjects(AVCaptureMetadataOutput& output,
                                          const std::vector<Ref<AVMetadataObject>>& objects,
                                          const Ref<AVCaptureConnection>& connection) = 0;
};

class AVCaptureMetadataOutput : public AVCaptureOutput {
    PF_CLASS(AVCaptureMetadataOutput, AVCaptureOutput)
  public:
    AVCaptureMetadataOutput() = default;

    // A null queue means the main queue.
    void setMetadataObjectsDelegate(const Weak<AVCaptureMetadataOutputObjectsDelegate>& delegate,
                                    dispatch_queue_t queue);
    Weak<AVCaptureMetadataOutputObjectsDelegate> metadataObjectsDelegate() const;

    // [QR] once the output belongs to a session, empty before.
    std::vector<std::string> availableMetadataObjectTypes() const;
    // The types to report; types not available are left out. Empty (the
    // start) reports nothing.
    std::vector<std::string> metadataObjectTypes() const;
    void setMetadataObjectTypes(const std::vector<std::string>& types);

    // The whole frame by default.
    CGRect rectOfInterest() const;
    void setRectOfInterest(CGRect rect);

  protected:
    void receiveFrame(const CGImageRef& frame) override;

  private:
    mutable std::mutex mutex_;
    Weak<AVCaptureMetadataOutputObjectsDelegate> delegate_;
    dispatch_queue_t queue_;
    std::vector<std::string> types_;
    CGRect rectOfInterest_ = CGRectMake(0, 0, 1, 1);
};
