// The fake camera through capture sessions: which codes reach the QR
// reader's delegate (only inside the rectangle of interest, only while the
// session runs with a camera input, on the delegate's queue), the camera
// permission, and the preview layer's picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "AVFoundation/CaptureCamera.h"
#include "AVFoundation/CaptureInput.h"
#include "AVFoundation/CaptureMetadataOutput.h"
#include "AVFoundation/CaptureSession.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "Automation/Camera/CameraCommand.h"
#include "Automation/ControlCommands.h"
#include "AVFoundation/CaptureVideoPreviewLayer.h"
#include "Core/MainThread.h"
#include "Photos/Permissions.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"

namespace {

using platform::PermissionKind;
using platform::Permissions;
using platform::PermissionStatus;
using platform::testing::Camera;

// Records every call: the texts and bounds, and whether it ran on main.
class RecordingDelegate : public NSObject, public AVCaptureMetadataOutputObjectsDelegate {
    PF_CLASS(RecordingDelegate, NSObject)
  public:
    // One delivery. texts[i] and bounds[i] describe the same object.
    struct Call {
        std::vector<std::string> texts;
        std::vector<CGRect> bounds;
        bool onMain = false;
    };
    void didOutputMetadataObjects(AVCaptureMetadataOutput&,
                                  const std::vector<Ref<AVMetadataObject>>& objects,
                                  const Ref<AVCaptureConnection>&) override {
        Call call;
        call.onMain = platform::isMainThread();
        for (const auto& o : objects) {
            // An object that is not a machine-readable code is kept as "?", so it shows up as a
            // mismatch instead of vanishing.
            auto code = std::dynamic_pointer_cast<AVMetadataMachineReadableCodeObject>(o);
            call.texts.push_back(code ? code->stringValue() : "?");
            call.bounds.push_back(o->bounds());
        }
        // The call is put together without the lock, which is held only to append it. The delegate
        // can run on another queue while the test reads the list.
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    // Hands over the calls and leaves the list empty, so a check sees only what arrived since the
    // one before.
    std::vector<Call> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    // Public along with calls, so a test can look at the list under the lock without emptying it.
    std::mutex mutex;
    std::vector<Call> calls;
};

// The members are public because table rows reach them through a CaptureTest&, which protected
// access from the derived test classes would not allow.
class CaptureTest : public ::testing::Test {
  public:
    // Without this permission build() could not make its camera input.
    void SetUp() override {
        Permissions::setStatus(PermissionKind::Camera, PermissionStatus::Authorized);
    }

    // The scanner's set-up: camera input, QR output on the main queue.
    void build() {
        // Comes first, as there is no default video device until a camera is attached. An ASSERT
        // that fails in here returns only from build(); the calling test goes on.
        Camera::attach();
        NSError error;
        input = AVCaptureDeviceInput::deviceInputWithDevice(
            AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), &error);
        ASSERT_TRUE(input) << error.localizedDescription;
        session = alloc<AVCaptureSession>();
        output = alloc<AVCaptureMetadataOutput>();
        output->setMetadataObjectsDelegate(delegate, dispatch_get_main_queue());
        ASSERT_TRUE(session->canAddInput(input));
        session->addInput(input);
        ASSERT_TRUE(session->canAddOutput(output));
        session->addOutput(output);
        // Must follow addOutput: an output offers no code types before it joins a session, and
        // types set earlier are dropped.
        output->setMetadataObjectTypes({AVMetadataObjectTypeQRCode});
    }
    // Runs the main queue until nothing is left, then empties the delegate and joins the texts of
    // its calls in order. Asked again without a new frame it returns nothing, so some tests call
    // it just to discard earlier reports. It suits a delegate on the main queue; one on another
    // queue needs waitFor.
    std::vector<std::string> textsSeen() {
        platform::testing::runUntilIdle();
        std::vector<std::string> texts;
        for (const auto& call : delegate->taken())
            texts.insert(texts.end(), call.texts.begin(), call.texts.end());
        return texts;
    }

    // Declared first, so it outlives the session, input and output during teardown.
    platform::testing::Harness harness_;
    Ref<RecordingDelegate> delegate = alloc<RecordingDelegate>();
    Ref<AVCaptureDeviceInput> input;
    Ref<AVCaptureSession> session;
    Ref<AVCaptureMetadataOutput> output;
};

using Texts = std::vector<std::string>;

TEST_F(CaptureTest, CodesReachTheDelegateOnlyInsideTheRectOfInterest) {
    // Frames are 640×480; `code` is where the code is drawn (pixels),
    // `interest` the normalised rectangle.
    struct Row {
        const char* name;
        CGRect code;
        CGRect interest;
        bool seen;
    };
    // The centred code spans 200 to 440 of 640 pixels across, 0.3125 to 0.6875, and 120 to 360 of
    // 480 down, 0.25 to 0.75. It fits the scan square, which spans 0.25 to 0.75 across and 0.2 to
    // 0.8 down. With the left half as the area its right edge passes 0.5, and partly inside does
    // not count. The code starting at 270 down begins at 0.5625, in the bottom half.
    const Row rows[] = {
        {"whole frame, centred code", CGRectMake(200, 120, 240, 240), CGRectMake(0, 0, 1, 1), true},
        {"scan square around the code", CGRectMake(200, 120, 240, 240),
         CGRectMake(0.25, 0.2, 0.5, 0.6), true},
        {"code in the top-left corner, square in the middle", CGRectMake(10, 10, 150, 150),
         CGRectMake(0.25, 0.2, 0.5, 0.6), false},
        {"square on the left half, code on the right", CGRectMake(400, 150, 200, 200),
         CGRectMake(0, 0, 0.5, 1), false},
        {"square on the top half, code at the bottom", CGRectMake(220, 270, 200, 200),
         CGRectMake(0, 0, 1, 0.5), false},
        {"square on the bottom half, code at the bottom", CGRectMake(220, 270, 200, 200),
         CGRectMake(0, 0.5, 1, 0.5), true},
        {"code half inside the square", CGRectMake(200, 120, 240, 240), CGRectMake(0, 0, 0.5, 1),
         false},
        {"empty rectangle", CGRectMake(200, 120, 240, 240), CGRectMake(0.5, 0.5, 0, 0), false},
    };
    build();
    session->startRunning();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set while the session runs and before the frame is shown, so each frame is judged by its
        // own row's rectangle.
        output->setRectOfInterest(row.interest);
        ASSERT_TRUE(Camera::showCode("vantrel://?to=/userInfo?zv_id=M123", row.code));
        // Each showing counts as a new frame even though the text is the same in every row, and
        // reading the texts clears them for the next row.
        EXPECT_EQ(textsSeen(), row.seen ? Texts{"vantrel://?to=/userInfo?zv_id=M123"} : Texts{});
    }
}

TEST_F(CaptureTest, BoundsAreNormalisedToTheFrameFromItsTopLeft) {
    build();
    session->startRunning();
    ASSERT_TRUE(Camera::showCode("群二维码 group_no=42", CGRectMake(320, 240, 240, 240)));
    platform::testing::runUntilIdle();
    const auto calls = delegate->taken();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].texts, Texts{"群二维码 group_no=42"});
    EXPECT_TRUE(calls[0].onMain);
    // The code's finder patterns sit inside the quiet zone the generator
    // adds, so the bounds are a little inside the drawn square.
    const CGRect b = calls[0].bounds[0];
    // The square starts at 320/640 and 240/480, so 0.5 both ways, and ends at 560/640 = 0.875 and
    // 480/480 = 1.0. The 1e-6 allows for rounding.
    EXPECT_GE(b.origin.x, 0.5);
    EXPECT_GE(b.origin.y, 0.5);
    EXPECT_LE(b.origin.x + b.size.width, 0.875 + 1e-6);
    EXPECT_LE(b.origin.y + b.size.height, 1.0 + 1e-6);
    // The drawn square is 240/640 = 0.375 wide. This lower limit rules out bounds that shrank to a
    // point or a sliver.
    EXPECT_GT(b.size.width, 0.25);
}

TEST_F(CaptureTest, NothingIsReportedUnlessRunningWithACameraAndAskedForQR) {
    struct Row {
        const char* name;
        std::function<void(CaptureTest&)> arrange;
    };
    // Each row takes away one condition from a set-up that would otherwise report the code.
    const Row rows[] = {
        {"never started", [](CaptureTest&) {}},
        {"stopped again",
         [](CaptureTest& t) {
             t.session->startRunning();
             t.session->stopRunning();
         }},
        {"no code types asked for",
         [](CaptureTest& t) {
             t.output->setMetadataObjectTypes({});
             t.session->startRunning();
         }},
        {"an unknown code type only",
         [](CaptureTest& t) {
             // A type the output does not offer must not let QR codes through in its place.
             t.output->setMetadataObjectTypes({"org.gs1.EAN-13"});
             t.session->startRunning();
         }},
        {"camera input removed",
         [](CaptureTest& t) {
             t.session->removeInput(t.input);
             t.session->startRunning();
         }},
        {"delegate gone",
         [](CaptureTest& t) {
             t.output->setMetadataObjectsDelegate({}, nullptr);
             t.session->startRunning();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Camera::detach();  // no frame left from the row before
        // Makes a new session, input and output for every row and attaches the camera again, so
        // what a row removed is back for the next.
        build();
        row.arrange(*this);
        ASSERT_TRUE(Camera::showCode("hello"));
        EXPECT_EQ(textsSeen(), Texts{});
        // Leaves no session running when the next row builds its own.
        session->stopRunning();
    }
}

TEST_F(CaptureTest, StartingReadsTheFrameAlreadyShownAndEachLaterFrameOnce) {
    build();
    ASSERT_TRUE(Camera::showCode("first"));
    // The frame is there but the session has not started, so it stays unread until startRunning.
    EXPECT_EQ(textsSeen(), Texts{});
    session->startRunning();
    session->startRunning();  // a second start changes nothing
    EXPECT_TRUE(session->isRunning());
    // One report, although the session was started twice.
    EXPECT_EQ(textsSeen(), Texts{"first"});
    ASSERT_TRUE(Camera::showCode("second"));
    ASSERT_TRUE(Camera::showCode("third"));
    // Both frames were shown before the queue ran, so each must be delivered, not just the latest.
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(textsSeen(), (Texts{"second", "third"}));
    session->stopRunning();
    EXPECT_FALSE(session->isRunning());
    ASSERT_TRUE(Camera::showCode("fourth"));
    EXPECT_EQ(textsSeen(), Texts{});
}

TEST_F(CaptureTest, TheDelegateRunsOnItsOwnQueue) {
    build();
    // Replaces the main queue chosen in build(). A null attribute makes a serial queue.
    output->setMetadataObjectsDelegate(delegate, dispatch_queue_create("scan", nullptr));
    session->startRunning();
    ASSERT_TRUE(Camera::showCode("off main"));
    // Another thread delivers here, so the test polls until a call is there. It looks under the
    // lock and leaves the calls in place for taken() below.
    ASSERT_TRUE(platform::testing::waitFor([&] {
        std::lock_guard lock(delegate->mutex);
        return !delegate->calls.empty();
    }));
    const auto calls = delegate->taken();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].onMain);
    EXPECT_EQ(calls[0].texts, Texts{"off main"});
}

TEST_F(CaptureTest, APictureWithACodeShownAsPNGIsRead) {
    build();
    session->startRunning();
    // A code image as a person would point the camera at it.
    ASSERT_TRUE(Camera::showCode("from a picture"));
    // Turns the frame on show into PNG bytes, giving a real picture with a readable code in it.
    const auto png = UIImagePNGRepresentation(UIImage::imageWithCGImage(Camera::currentFrame()));
    ASSERT_TRUE(png);
    // Throws away the report from showCode, so the one counted at the end can only come from the
    // picture.
    textsSeen();
    // Data that does not decode is refused and adds no report to the list checked below.
    EXPECT_FALSE(Camera::present(NSData::fromString("not a picture")));
    ASSERT_TRUE(Camera::present(*png));
    EXPECT_EQ(textsSeen(), Texts{"from a picture"});
}

TEST_F(CaptureTest, TheCameraIsRefusedWithoutPermissionAndMissingWithoutAttachment) {
    // This test does not call build(), so no camera is attached yet.
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), nullptr);
    NSError error;
    // A null device, as the lookup above returns, gives a not-connected error and not a permission
    // error.
    EXPECT_EQ(AVCaptureDeviceInput::deviceInputWithDevice(nullptr, &error), nullptr);
    EXPECT_EQ(error.code, AVErrorDeviceNotConnected);

    Camera::attach();
    // The attached camera counts as a video device only.
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio), nullptr);
    auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(device);

    struct Row {
        const char* name;
        PermissionStatus status;
        bool answer;  // what asking answers when not determined
        bool made;
    };
    // The first three rows set an answer that contradicts the status, which shows that the answer
    // matters only while the status is undetermined. In the last two, making the input is itself
    // what asks.
    const Row rows[] = {
        {"authorised", PermissionStatus::Authorized, false, true},
        {"denied", PermissionStatus::Denied, true, false},
        {"restricted", PermissionStatus::Restricted, true, false},
        {"not asked yet, then granted", PermissionStatus::NotDetermined, true, true},
        {"not asked yet, then refused", PermissionStatus::NotDetermined, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Permissions::setStatus(PermissionKind::Camera, row.status);
        Permissions::setRequestAnswer(PermissionKind::Camera, row.answer);
        NSError e;
        auto made = AVCaptureDeviceInput::deviceInputWithDevice(device, &e);
        EXPECT_EQ(bool(made), row.made);
        if (!row.made) {
            EXPECT_EQ(e.domain, AVFoundationErrorDomain);
            EXPECT_EQ(e.code, AVErrorApplicationIsNotAuthorizedToUseDevice);
        }
    }
    Camera::detach();
    // The lookup follows the attachment of the moment, even while the test still holds the device
    // it got earlier.
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), nullptr);
}

TEST_F(CaptureTest, SessionsAcceptEachInputAndOutputOnce) {
    build();
    EXPECT_EQ(session->sessionPreset(), AVCaptureSessionPresetHigh);
    // An unknown preset is ignored and the current one stays.
    session->setSessionPreset("no such preset");
    EXPECT_EQ(session->sessionPreset(), AVCaptureSessionPresetHigh);
    session->setSessionPreset(AVCaptureSessionPreset640x480);
    EXPECT_EQ(session->sessionPreset(), AVCaptureSessionPreset640x480);

    EXPECT_FALSE(session->canAddInput(input));
    EXPECT_FALSE(session->canAddInput(nullptr));
    NSError error;
    // A separate input object for the same camera, so the refusal below is not just a check for a
    // duplicate object.
    auto second = AVCaptureDeviceInput::deviceInputWithDevice(
        AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), &error);
    EXPECT_FALSE(session->canAddInput(second)) << "one camera per session";
    EXPECT_FALSE(session->canAddOutput(output));
    auto other = alloc<AVCaptureSession>();
    EXPECT_FALSE(other->canAddOutput(output)) << "the output belongs to the first session";

    auto loose = alloc<AVCaptureMetadataOutput>();
    EXPECT_EQ(loose->availableMetadataObjectTypes(), Texts{});
    // Has no effect, because the output belongs to no session and so offers no types.
    loose->setMetadataObjectTypes({AVMetadataObjectTypeQRCode});
    EXPECT_EQ(loose->metadataObjectTypes(), Texts{}) << "not available before joining";
    // Joining is enough to make QR available: this session has no input and is not running.
    other->addOutput(loose);
    EXPECT_EQ(loose->availableMetadataObjectTypes(), Texts{AVMetadataObjectTypeQRCode});
    EXPECT_EQ(output->metadataObjectTypes(), Texts{AVMetadataObjectTypeQRCode});
    // The default area is the full frame, so codes are reported from anywhere until a test narrows
    // it.
    EXPECT_EQ(output->rectOfInterest(), CGRectMake(0, 0, 1, 1));
}

TEST_F(CaptureTest, ThePreviewLayerShowsTheLatestFrameWhileRunning) {
    build();
    auto preview = AVCaptureVideoPreviewLayer::layerWithSession(session);
    preview->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
    // The video gravity is passed on to the layer's own contents gravity.
    EXPECT_EQ(preview->contentsGravity(), kCAGravityResizeAspectFill);
    ASSERT_TRUE(Camera::showCode("one"));
    platform::testing::runUntilIdle();
    EXPECT_EQ(preview->contents(), nullptr) << "not running yet";
    session->startRunning();
    platform::testing::runUntilIdle();
    // The frame shown before the start appears as soon as the session runs, without waiting for a
    // new one.
    EXPECT_EQ(preview->contents(), Camera::currentFrame());
    ASSERT_TRUE(Camera::showCode("two"));
    platform::testing::runUntilIdle();
    EXPECT_EQ(preview->contents(), Camera::currentFrame());
    // The width of the camera frame, not of the code drawn in it.
    EXPECT_EQ(preview->contents()->width(), 640u);
}

// The control socket's camera command: a code, a picture file, and paths
// that are no picture.
TEST_F(CaptureTest, TheControlSocketShowsCodesAndPicturesToTheCamera) {
    // Sends the command as text and parses the reply, as a client of the socket would.
    auto run = [](const JsonValue& command) {
        return JsonValue::parse(automation::runControlCommand(command.dump()));
    };
    // Must come before installCameraCommand(), since it checks the reply of a program that has no
    // such command.
    EXPECT_EQ(run({{"cmd", "camera"}, {"code", "x"}}),
              JsonValue::parse(R"({"ok":false,"error":"this program has no camera"})"));
    automation::installCameraCommand();
    build();
    session->startRunning();
    EXPECT_EQ(run({{"cmd", "camera"}, {"code", "群名片 group_no=7"}}),
              JsonValue::parse(R"({"ok":true})"));
    EXPECT_EQ(textsSeen(), Texts{"群名片 group_no=7"});
    // Placed where the caller says, e.g. inside a scanner's area of
    // interest: only the code's own region holds dark modules.
    EXPECT_EQ(run({{"cmd", "camera"}, {"code", "角落"}, {"rect", {20, 30, 120, 120}}}),
              JsonValue::parse(R"({"ok":true})"));
    EXPECT_EQ(textsSeen(), Texts{"角落"});

    // A picture of a code, from a file.
    ASSERT_TRUE(Camera::showCode("从文件来"));
    auto png = UIImagePNGRepresentation(UIImage::imageWithCGImage(Camera::currentFrame()));
    ASSERT_TRUE(png);
    const std::string picture = harness_.home() + "/code.png";
    ASSERT_TRUE(png->writeToFile(picture, true));
    // Puts another code in front of the camera and then discards both reports, so the text read
    // next must come from the saved file.
    ASSERT_TRUE(Camera::showCode("别的"));
    textsSeen();
    EXPECT_EQ(run({{"cmd", "camera"}, {"show", picture}}), JsonValue::parse(R"({"ok":true})"));
    EXPECT_EQ(textsSeen(), Texts{"从文件来"});

    const std::string fifo = harness_.home() + "/pipe", text = harness_.home() + "/notes.txt",
                      missing = harness_.home() + "/missing.png";
    // Opening a pipe for reading blocks while nobody writes to it, so the command has to turn it
    // down by its file type instead of waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // command reads it.
    std::ofstream(text) << "not a picture";
    struct Row {
        JsonValue command;
        std::string error;
    };
    // The messages are compared word for word. Giving both "show" and "code" gets the same answer
    // as giving neither, and a rectangle with three numbers the same as one of zero width.
    const Row rows[] = {
        {{{"cmd", "camera"}, {"show", fifo}}, "not a regular file: " + fifo},
        {{{"cmd", "camera"}, {"show", text}}, "not a picture: " + text},
        {{{"cmd", "camera"}, {"show", missing}},
         "cannot open " + missing + ": No such file or directory"},
        {{{"cmd", "camera"}}, "give either \"show\" or \"code\""},
        {{{"cmd", "camera"}, {"show", picture}, {"code", "x"}}, "give either \"show\" or \"code\""},
        {{{"cmd", "camera"}, {"code", 5}}, "\"code\" must be a string"},
        {{{"cmd", "camera"}, {"show", picture}, {"rect", {0, 0, 10, 10}}},
         "\"rect\" goes with \"code\""},
        {{{"cmd", "camera"}, {"code", "x"}, {"rect", {0, 0, 10}}},
         "\"rect\" must be [x, y, width, height]"},
        {{{"cmd", "camera"}, {"code", "x"}, {"rect", {0, 0, 0, 10}}},
         "\"rect\" must be [x, y, width, height]"},
    };
    for (const auto& row : rows) {
        const JsonValue r = run(row.command);
        EXPECT_EQ(r["ok"], false) << row.command;
        EXPECT_EQ(r["error"], row.error) << row.command;
    }
    // A refused command must not put a frame before the camera, not even the rows that name a
    // valid picture or code next to a bad argument.
    EXPECT_EQ(textsSeen(), Texts{}) << "nothing new shown";
}

}  // namespace
