/*
 * Answers permission questions by turning a media type into a permission kind and asking the
 * shared permission settings. The camera itself is just an attached flag in the current runtime,
 * and a device object is made on request while that flag is set.
 */
#include "AVFoundation/CaptureDevice.h"

#include <atomic>
#include <optional>

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"

namespace {

std::optional<platform::PermissionKind> kindOf(const std::string& mediaType) {
    if (mediaType == AVMediaTypeVideo) return platform::PermissionKind::Camera;
    if (mediaType == AVMediaTypeAudio) return platform::PermissionKind::Microphone;
    return std::nullopt;
}

struct AttachedCamera {
    std::atomic<bool> attached{false};
};

}  // namespace

AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(
    const std::string& mediaType) {
    const auto kind = kindOf(mediaType);
    if (!kind) return AVAuthorizationStatus::Restricted;
    // The number is carried over unchanged, so both enums must keep the same values for the same
    // states.
    return AVAuthorizationStatus(int(platform::Permissions::status(*kind)));
}

void AVCaptureDevice::requestAccessForMediaType(const std::string& mediaType,
                                                std::function<void(bool granted)> handler) {
    const auto kind = kindOf(mediaType);
    // An unknown media type asks for nothing and counts as refused, yet the handler still hears
    // the answer. The request comes before the handler check, so access is asked for even without
    // a handler.
    const bool granted =
        kind && platform::Permissions::request(*kind) == platform::PermissionStatus::Authorized;
    if (!handler) return;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [handler = std::move(handler), granted] { handler(granted); });
}

bool AVCaptureDevice::isCameraAttached() {
    return platform::Runtime::current().slot<AttachedCamera>().attached.load();
}

void AVCaptureDevice::setCameraAttached(bool attached) {
    platform::Runtime::current().slot<AttachedCamera>().attached = attached;
}

Ref<AVCaptureDevice> AVCaptureDevice::defaultDeviceWithMediaType(const std::string& mediaType) {
    if (mediaType != AVMediaTypeVideo || !isCameraAttached()) return nullptr;
    // Each call makes a new object with the same ID, so compare devices by uniqueID, not by
    // pointer.
    auto device = alloc<AVCaptureDevice>();
    device->uniqueID_ = "fake-camera:back";
    device->mediaType_ = AVMediaTypeVideo;
    return device;
}
