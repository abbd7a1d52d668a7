/*
 * Makes a capture input from a device once the device exists and the camera permission is granted,
 * and otherwise returns null with an error if the caller wants one.
 */
#include "AVFoundation/CaptureInput.h"

Ref<AVCaptureDeviceInput> AVCaptureDeviceInput::deviceInputWithDevice(
    const Ref<AVCaptureDevice>& device, NSError* error) {
    if (!device) {
        if (error)
            *error = NSError::make(AVFoundationErrorDomain, AVErrorDeviceNotConnected,
                                   "Cannot Open Camera");
        return nullptr;
    }
    // Checked after the device, so a missing camera never triggers a permission request. Only an
    // undetermined status asks; an earlier refusal fails straight away.
    auto status = platform::Permissions::status(platform::PermissionKind::Camera);
    if (status == platform::PermissionStatus::NotDetermined)
        status = platform::Permissions::request(platform::PermissionKind::Camera);
    if (status != platform::PermissionStatus::Authorized) {
        if (error)
            *error =
                NSError::make(AVFoundationErrorDomain, AVErrorApplicationIsNotAuthorizedToUseDevice,
                              "Cannot use Camera");
        return nullptr;
    }
    auto input = alloc<AVCaptureDeviceInput>();
    input->device_ = device;
    return input;
}
