/*
 * Holds the frame now shown and the receivers waiting for new ones, both in a slot of the current
 * runtime. Every way of showing something ends in present with a bitmap, which attaches the
 * camera, stores the frame and then calls the receivers on the same thread. Encoded pictures are
 * decoded and turned upright first, and text is drawn as a QR code on a white frame.
 */
#include "AVFoundation/CaptureCamera.h"

#include <map>
#include <mutex>

#include "AVFoundation/CaptureDevice.h"
#include "Core/Runtime.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGContext.h"
#include "CoreImage/CIContext.h"
#include "CoreImage/CIFilter.h"
#include "UIKit/Image/UIImage.h"

namespace platform::testing {
namespace {

struct CameraState {
    std::mutex mutex;
    CGImageRef frame;
    // Tokens only count up, so an old token does not remove a newer receiver. The map is ordered
    // by token, so receivers are called in the order they were added.
    int nextToken = 1;
    std::map<int, Camera::Receiver> receivers;
};

CameraState& state() {
    return Runtime::current().slot<CameraState>();
}

// The code's modules, one pixel each, black on white with a quiet zone.
CGImageRef codeModules(const std::string& text) {
    auto filter = CIFilter::filterWithName("CIQRCodeGenerator");
    if (!filter) return nullptr;
    filter->setDefaults();
    filter->setValue(NSData(text.data(), text.size()), kCIInputMessageKey);
    auto image = filter->outputImage();
    if (!image) return nullptr;
    return CIContext::contextWithOptions()->createCGImage(image, CGRectIntegral(image->extent()));
}

}  // namespace

void Camera::attach() {
    AVCaptureDevice::setCameraAttached(true);
}

void Camera::detach() {
    // Receivers stay registered and get frames again once present attaches the camera.
    AVCaptureDevice::setCameraAttached(false);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.frame = nullptr;
}

bool Camera::isAttached() {
    return AVCaptureDevice::isCameraAttached();
}

CGImageRef Camera::currentFrame() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.frame;
}

void Camera::present(CGImageRef frame) {
    if (!frame) return;
    attach();
    // The receivers are copied under the lock, so one removed during the calls below may still get
    // this frame.
    std::vector<Receiver> receivers;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.frame = frame;
        for (const auto& [token, receiver] : s.receivers) receivers.push_back(receiver);
    }
    // Outside the lock: a receiver may stop its session, which removes it.
    for (const auto& receiver : receivers) receiver(frame);
}

bool Camera::present(const NSData& encoded) {
    auto image = UIImage::imageWithData(encoded);
    if (!image) return false;
    // A bitmap carries no orientation, so the picture's own has to be applied before the frame is
    // handed on.
    CGImageRef upright = image->uprightCGImage();
    if (!upright) return false;
    present(upright);
    return true;
}

bool Camera::showCode(const std::string& text, CGRect where) {
    CGImageRef modules = codeModules(text);
    if (!modules) return false;
    const CGFloat W = kFrameSize.width, H = kFrameSize.height;
    // On the 640×480 frame the default square starts at x (640 - 240) / 2 = 200 and y (480 - 240)
    // / 2 = 120.
    if (CGRectIsEmpty(where)) where = CGRectMake((W - 240) / 2, (H - 240) / 2, 240, 240);
    CGContextRef ctx =
        CGBitmapContextCreate(nullptr, size_t(W), size_t(H), 8, 0, CGColorSpaceCreateDeviceRGB(),
                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (!ctx) return false;
    CGContextSetFillColorWithColor(ctx, CGColorCreateGenericRGB(1, 1, 1, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, W, H));
    // Without smoothing, the one-pixel modules keep hard edges when enlarged. For the flip below,
    // a code at y 20 and 100 high is drawn at 480 - 20 - 100 = 360.
    CGContextSetInterpolationQuality(ctx, CGInterpolationQuality::None);
    // Bitmap contexts count y up from the bottom; `where` counts down.
    CGContextDrawImage(ctx,
                       CGRectMake(where.origin.x, H - where.origin.y - where.size.height,
                                  where.size.width, where.size.height),
                       modules);
    present(CGBitmapContextCreateImage(ctx));
    return true;
}

int Camera::addReceiver(Receiver receiver) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const int token = s.nextToken++;
    s.receivers.emplace(token, std::move(receiver));
    return token;
}

void Camera::removeReceiver(int token) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // An unknown or already removed token does nothing.
    s.receivers.erase(token);
}

}  // namespace platform::testing
