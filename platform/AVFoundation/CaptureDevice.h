#pragma once
// Capture permissions. There is no capture hardware: the status is what the
// permission settings say (Photos/Permissions.h).
#include <functional>
#include <string>

#include "Photos/Permissions.h"

inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";

enum class AVAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class AVCaptureDevice {
  public:
    // Video maps to the camera, audio to the microphone; any other type is
    // never authorised.
    static AVAuthorizationStatus authorizationStatusForMediaType(const std::string& mediaType);
    // The handler runs on a background queue, as on the device, with whether
    // access is granted after asking.
    static void requestAccessForMediaType(const std::string& mediaType,
                                          std::function<void(bool granted)> handler);
};
