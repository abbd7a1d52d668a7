#pragma once
// The camera as an input of a capture session.
#include "AVFoundation/CaptureDevice.h"
#include "AVFoundation/CaptureSession.h"
#include "Foundation/NSError.h"
#include "Media/MediaErrors.h"

// Creating an input without camera permission.
inline constexpr int64_t AVErrorApplicationIsNotAuthorizedToUseDevice = -11852;
// Creating an input with no device.
inline constexpr int64_t AVErrorDeviceNotConnected = -11814;

class AVCaptureDeviceInput : public AVCaptureInput {
    PF_CLASS(AVCaptureDeviceInput, AVCaptureInput)
  public:
    AVCaptureDeviceInput() = default;

    // Null with `error` set when there is no device or the camera
    // permission is refused; a permission not asked for yet is asked now.
    static Ref<AVCaptureDeviceInput> deviceInputWithDevice(const Ref<AVCaptureDevice>& device,
                                                           NSError* error);
    const Ref<AVCaptureDevice>& device() const { return device_; }
    bool providesVideo() const override {
        return device_ && device_->hasMediaType(AVMediaTypeVideo);
    }

  private:
    Ref<AVCaptureDevice> device_;
};
