#include "AVFoundation/CaptureDevice.h"

#include <optional>

#include "Dispatch/Dispatch.h"

namespace {

std::optional<platform::PermissionKind> kindOf(const std::string& mediaType) {
    if (mediaType == AVMediaTypeVideo) return platform::PermissionKind::Camera;
    if (mediaType == AVMediaTypeAudio) return platform::PermissionKind::Microphone;
    return std::nullopt;
}

}  // namespace

AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(
    const std::string& mediaType) {
    const auto kind = kindOf(mediaType);
    if (!kind) return AVAuthorizationStatus::Restricted;
    return AVAuthorizationStatus(int(platform::Permissions::status(*kind)));
}

void AVCaptureDevice::requestAccessForMediaType(const std::string& mediaType,
                                                std::function<void(bool granted)> handler) {
    const auto kind = kindOf(mediaType);
    const bool granted =
        kind && platform::Permissions::request(*kind) == platform::PermissionStatus::Authorized;
    if (!handler) return;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [handler = std::move(handler), granted] { handler(granted); });
}
