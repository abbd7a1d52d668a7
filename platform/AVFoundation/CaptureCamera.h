#pragma once
// The fake camera: the one camera of this platform. It shows one frame at a
// time, given by tests, the run command or automation; while a capture
// session runs, every frame shown reaches the session's outputs (the QR
// reader, the preview layer). Its state lives in the runtime, so each test
// harness starts with no camera attached.
#include <functional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSData.h"

namespace platform::testing {

class Camera {
  public:
    // The frame size showCode uses.
    static constexpr CGSize kFrameSize{640, 480};

    // Attaches the camera (AVCaptureDevice finds it from then on) and shows
    // `frame`; a null frame is ignored.
    static void present(CGImageRef frame);
    // The same for an encoded picture (PNG, JPEG …); false when it does
    // not decode.
    static bool present(const NSData& encoded);
    // Shows a white frame with a QR code of `text` filling `where` (pixels
    // of the frame, top-left origin; centred 240×240 when empty). False
    // when the text fits no QR symbol.
    static bool showCode(const std::string& text, CGRect where = CGRectZero);
    // Attaches the camera without showing anything yet.
    static void attach();
    // Detaches it and forgets its frame.
    static void detach();
    static bool isAttached();
    // What the camera shows now; null before the first frame.
    static CGImageRef currentFrame();

    // Receivers of every frame shown (capture sessions). The token removes
    // the receiver; receivers run on the thread that shows the frame.
    using Receiver = std::function<void(const CGImageRef& frame)>;
    static int addReceiver(Receiver receiver);
    static void removeReceiver(int token);
};

}  // namespace platform::testing
