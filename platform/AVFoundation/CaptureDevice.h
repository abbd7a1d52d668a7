#pragma once
// Capture permissions and devices. There is no capture hardware: the status
// is what the permission settings say (Photos/Permissions.h), and the only
// camera is the fake one (AVFoundation/CaptureCamera.h), present once it has
// been attached.
#include <functional>
#include <string>

#include "Core/NSObject.h"
#include "Photos/Permissions.h"

inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";

enum class AVAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class AVCaptureDevice : public NSObject {
    PF_CLASS(AVCaptureDevice, NSObject)
  public:
    AVCaptureDevice() = default;

    // The back camera for video while a camera is attached; null otherwise
    // and for every other media type (there is no microphone device).
    static Ref<AVCaptureDevice> defaultDeviceWithMediaType(const std::string& mediaType);
    const std::string& uniqueID() const { return uniqueID_; }
    bool hasMediaType(const std::string& mediaType) const { return mediaType == mediaType_; }

    // Whether a camera is attached (the fake camera sets this).
    static bool isCameraAttached();
    static void setCameraAttached(bool attached);

    // Video maps to the camera, audio to the microphone; any other type is
    // never authorised.
    static AVAuthorizationStatus authorizationStatusForMediaType(const std::string& mediaType);
    // The handler runs on a background queue, as on the device, with whether
    // access is granted after asking.
    static void requestAccessForMediaType(const std::string& mediaType,
                                          std::function<void(bool granted)> handler);

  private:
    std::string uniqueID_;
    std::string mediaType_;
};
