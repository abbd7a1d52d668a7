/*
 * Takes a text from one of two sources, camera frames or a picked album image, and passes both to
 * qrStringUrl, which acts on what read makes of it. Each appearance checks camera permission and
 * then posts setupCamera, which builds the capture chain once and starts it again on later visits.
 * The session is stopped before a found code is handled, so one code gives one action. The prompts
 * for an invalid code, a failed lookup or a declined address therefore call restart; coming back
 * from a pushed screen starts the camera through viewWillAppear instead.
 */
#include "modules/friends/Screens/ZVQrScanVc.h"

#include "Component/HUD/RXHUD.h"
#include "CoreImage/CIDetector.h"
#include "CoreImage/CIImage.h"
#include "Foundation/NSURL.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

namespace {
// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned. The comparison is case-sensitive.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
// The part after the first `key`, up to the next "&" or "#", trimmed.
std::string valueAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return "";
    std::string rest = text.substr(at + key.size());
    rest = rest.substr(0, rest.find_first_of("&#"));
    return ZVToolsObject::stringByTrimmingCharactersInSet(rest).value_or("");
}
void box(const std::string& title, std::function<void()> done = {}) {
    zvfriends::promptBox(title, "确认", std::move(done));
}
}  // namespace

// The order of the tests decides. An http address that carries "group_no=" is taken as a group,
// and if its number is refused the result is Invalid; it is not offered as an address after all.
// In the same way a card with a bad "zv_id=" number ends here without trying the later kinds. The
// returned {} is Invalid with an empty value.
ZVQrScanVc::Reading ZVQrScanVc::read(const std::string& text) {
    if (startsWith(text, "vantrel://") && text.find("zv_id=") != std::string::npos) {
        const std::string number = valueAfter(text, "zv_id=");
        if (ZVToolsObject::judgmentZVIds(number)) return {Reading::Kind::Person, number};
        return {};
    }
    if (text.find("group_no=") != std::string::npos) {
        const std::string number = valueAfter(text, "group_no=");
        if (ZVToolsObject::judgmentGroupIds(number)) return {Reading::Kind::Group, number};
        return {};
    }
    if (startsWith(text, "http://") || startsWith(text, "https://"))
        return {Reading::Kind::Address, text};
    return {};
}

// Works only while a Ref owns the object, so it can't be called from the constructor.
Ref<ZVQrScanVc> ZVQrScanVc::me() {
    return std::static_pointer_cast<ZVQrScanVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

void ZVQrScanVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("扫一扫");
    view()->setBackgroundColor(UIColor::blackColor());
    const auto self = me();
    auto album = UIButton::buttonWithType(UIButtonType::System);
    album->setTitle("相册", UIControlState::Normal);
    album->sizeToFit();
    album->addTarget(self, &ZVQrScanVc::buutClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(album);
    navigationItem()->setRightBarButtonItem(item);

    // Set before the hint is added, so the dimming layer lies under the hint text and doesn't
    // darken it. The square runs from 124 to 348 in scaled units, and the hint starts at 359, just
    // below. setupCamera repeats these four numbers for the scan area, so change both together.
    setCropRect(CGRectMake(s(76), s(124), s(224), s(224)));
    auto hint = alloc<UILabel>();
    hint->initWithFrame(CGRectMake(0, s(359), view()->bounds().size.width, s(20)));
    hint->setTextColor(UIColor::whiteColor());
    hint->setFont(UIFont::systemFontOfSize(s(13)));
    hint->setTextAlignment(NSTextAlignment::Center);
    hint->setText(kHint);
    view()->addSubview(hint);
}

void ZVQrScanVc::setCropRect(CGRect rect) {
    // Created once and then reused: a second call moves the square instead of laying another dark
    // layer over the first.
    if (!cropLayer_) {
        cropLayer_ = alloc<CAShapeLayer>();
        view()->layer()->addSublayer(cropLayer_);
    }
    auto path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, rect);
    CGPathAddRect(path, nullptr, view()->bounds());
    cropLayer_->setFrame(view()->bounds());
    // Under the even-odd rule a point inside the square lies in two rectangles and stays unfilled,
    // while a point outside it lies in one and is painted. That leaves the square clear and the
    // rest dimmed.
    cropLayer_->setFillRule(kCAFillRuleEvenOdd);
    cropLayer_->setPath(path);
    cropLayer_->setFillColor(UIColor::blackColor().CGColor());
    cropLayer_->setOpacity(0.4f);
}

// Runs at every appearance, also on return from a pushed screen, so what it starts must bear
// repeating. The camera setup is posted with a weak reference and does nothing if the screen is
// gone by then.
void ZVQrScanVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    if (!canUserCamear()) return;
    const Weak<ZVQrScanVc> weak = me();
    Dispatch::after(0, [weak] {
        if (auto self = weak.lock()) self->setupCamera();
    });
}

void ZVQrScanVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    if (session_) session_->stopRunning();
}

// Only a status of Denied stops the scan; one the user has not decided yet passes. A result of
// false means that the prompt is already up, so the caller has nothing more to do.
bool ZVQrScanVc::canUserCamear() {
    if (AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo) !=
        AVAuthorizationStatus::Denied)
        return true;
    auto prompt = alloc<ZVShowBoxView>();
    prompt->initWithTitle(std::string("打开照相机权限才能使用"), std::string("退出"),
                          std::string("前往开启"));
    const Weak<ZVQrScanVc> weak = me();
    // The answer "1" goes to the system settings and leaves this screen in place; another answer
    // leaves the scanner, which has nothing to show without the camera.
    prompt->setBlock([weak](const std::string& choice) {
        if (choice == "1") {
            auto url = NSURL::URLWithString(UIApplicationOpenSettingsURLString);
            auto app = UIApplication::sharedApplication();
            if (url && app->canOpenURL(*url)) app->openURL(*url, nullptr, nullptr);
            return;
        }
        auto self = weak.lock();
        if (self && self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    });
    zvfriends::addToFirstWindow(prompt);
    return false;
}

// Can be called again: device, input, output, session and preview are kept in members and made
// only when missing. Without a camera it shows an alert and returns before a session exists, which
// is why the other methods test session_ first.
void ZVQrScanVc::setupCamera() {
    auto device = device_ ? device_ : AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    if (!device) {
        auto alert = UIAlertController::alertControllerWithTitle("提示", "设备没有摄像头",
                                                                 UIAlertControllerStyle::Alert);
        alert->addAction(
            UIAlertAction::actionWithTitle("确认", UIAlertActionStyle::Default, nullptr));
        presentViewController(alert, true);
        return;
    }
    device_ = device;
    if (!input_) input_ = AVCaptureDeviceInput::deviceInputWithDevice(device_, nullptr);
    if (!output_) {
        output_ = alloc<AVCaptureMetadataOutput>();
        output_->setMetadataObjectsDelegate(Weak<AVCaptureMetadataOutputObjectsDelegate>(me()),
                                            nullptr);
    }
    const CGFloat W = zv::screenWidth(), H = zv::screenHeight();
    // The square turned a quarter: the camera's frame lies landscape.
    output_->setRectOfInterest(CGRectMake(s(124) / H, s(76) / W, s(224) / H, s(224) / W));
    if (!session_) {
        session_ = alloc<AVCaptureSession>();
        session_->setSessionPreset(AVCaptureSessionPresetHigh);
    }
    // On a repeated call the session already holds this input and output, so canAddInput and
    // canAddOutput refuse them and nothing is added twice.
    if (input_ && session_->canAddInput(input_)) session_->addInput(input_);
    if (session_->canAddOutput(output_)) session_->addOutput(output_);
    // Must follow addOutput: an output offers its code types only once it belongs to a session
    // with a camera input, and asking for a type it doesn't offer is an error.
    output_->setMetadataObjectTypes({AVMetadataObjectTypeQRCode});
    if (!preview_) {
        preview_ = AVCaptureVideoPreviewLayer::layerWithSession(session_);
        preview_->setVideoGravity("AVLayerVideoGravityResizeAspectFill");
        preview_->setFrame(view()->layer()->bounds());
        // Index 0 puts the picture beneath the dimming layer and the hint, which viewDidLoad added
        // earlier.
        view()->layer()->insertSublayerAtIndex(preview_, 0);
    }
    session_->startRunning();
}

// Does nothing when no session was built, as when an album picture is read without camera
// permission.
void ZVQrScanVc::restart() {
    if (session_) session_->startRunning();
}

void ZVQrScanVc::didOutputMetadataObjects(AVCaptureMetadataOutput&,
                                          const std::vector<Ref<AVMetadataObject>>& objects,
                                          const Ref<AVCaptureConnection>&) {
    if (objects.empty()) return;
    // Stopped before the code is handled; otherwise the next frames would report the same code and
    // open its screen or prompt again. An empty report returns above and leaves the camera
    // running.
    if (session_) session_->stopRunning();
    auto code = std::dynamic_pointer_cast<AVMetadataMachineReadableCodeObject>(objects.front());
    // An object that is not a readable code becomes an empty text, which read turns into Invalid,
    // so the user still gets an answer.
    qrStringUrl(code ? code->stringValue() : std::string());
}

void ZVQrScanVc::qrStringUrl(const std::string& text) {
    const Reading r = read(text);
    const Weak<ZVQrScanVc> weak = me();
    switch (r.kind) {
        case Reading::Kind::Person:
            entVc(r.value);
            return;
        case Reading::Kind::Group:
            ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVCWithGroupNo(me(), r.value);
            return;
        case Reading::Kind::Address: {
            // The address under the question: the user sees where it leads.
            auto ask = alloc<ZVShowBoxView>();
            ask->initWithTitle("是否新窗口打开网址？\n" + r.value, std::string("取消"),
                               std::string("前往"));
            // The address is copied into the block because r is gone by the time the user answers.
            // Declining resumes scanning.
            ask->setBlock([weak, address = r.value](const std::string& choice) {
                if (choice != "1") {
                    if (auto self = weak.lock()) self->restart();
                    return;
                }
                auto url = NSURL::URLWithString(address);
                if (url) UIApplication::sharedApplication()->openURL(*url, nullptr, nullptr);
            });
            zvfriends::addToFirstWindow(ask);
            return;
        }
        case Reading::Kind::Invalid:
            entOther();
            return;
    }
}

void ZVQrScanVc::entOther() {
    const Weak<ZVQrScanVc> weak = me();
    box(kInvalid, [weak] {
        if (auto self = weak.lock()) self->restart();
    });
}

// A number that belongs to a friend is settled without a request: determineFriendWithZvId returns
// the friend's id, or an empty string for someone who is not one. The record made for a friend
// carries only that id.
void ZVQrScanVc::entVc(const std::string& number) {
    const std::string friendId = ZVDetermineFriend::determineFriendWithZvId(number);
    if (!friendId.empty()) {
        auto person = alloc<ZVFriendListModel>();
        person->user_id = friendId;
        ZVUserInforDetailVc::pushFromVC(me(), person, [](const std::string&) {});
        return;
    }
    RXHUD::showLoadingOn(zvfriends::firstWindow());
    const Weak<ZVQrScanVc> weak = me();
    alloc<ZVAddFrinedDataReuqest>()->post(
        JsonValue{{"zv_id", number}}, [weak](const Ref<VSAResult>& result) {
            // Taken down before the test of self, because the spinner sits on the window and would
            // outlive a closed scanner.
            RXHUD::hideHUDForView(zvfriends::firstWindow(), true);
            auto self = weak.lock();
            if (!self) return;
            auto reply = zvfriends::replyOf<ZVAddFrinedDatModel>(result);
            if (!zvfriends::succeeded(reply)) {
                box("该二维码信息无效", [weak] {
                    if (auto me = weak.lock()) me->restart();
                });
                return;
            }
            // Only while the scanner is still where the user is.
            auto nav = self->navigationController();
            // The reply may arrive after the user has moved on; pushing then would put a person's
            // page over an unrelated screen.
            if (!nav || nav->topViewController() != self) return;
            ZVNewFriendDetailVc::pushFromVC(
                self, std::any(ZVNewFriendDetaiModel::fromLookup(*reply)), false, 1);
        });
}

void ZVQrScanVc::buutClicked() {
    // Keeps the camera from reporting a code while the picker is open.
    if (session_) session_->stopRunning();
    if (!ZVToolsObject::isOpenPhotoAlbum()) {
        box("请开启相册访问权限");
        return;
    }
    auto picker = alloc<UIImagePickerController>();
    picker->init();
    picker->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
    // Editing lets the user crop to the code; the result comes back as the edited image, which is
    // preferred below.
    picker->setAllowsEditing(true);
    picker->setDelegate(Weak<UIImagePickerControllerDelegate>(me()));
    presentViewController(picker, true);
}

void ZVQrScanVc::didFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                               const UIImagePickerMediaInfo& info) {
    // A picture that was not edited is read as it was picked.
    auto image = info.imageForKey(UIImagePickerControllerEditedImage);
    if (!image) image = info.imageForKey(UIImagePickerControllerOriginalImage);
    picker.dismissViewControllerAnimated(true);
    if (!image) {
        entOther();
        return;
    }
    auto detector = CIDetector::detectorOfType(CIDetectorTypeQRCode, nullptr,
                                               {{CIDetectorAccuracy, CIDetectorAccuracyHigh}});
    // A missing detector counts as a picture without codes. Of several codes only the first is
    // read, and a picture without one ends in the same prompt as an invalid code.
    auto features = detector
                        ? detector->featuresInImage(CIImage::imageWithCGImage(image->CGImage()))
                        : std::vector<Ref<CIFeature>>{};
    auto code =
        features.empty() ? nullptr : std::dynamic_pointer_cast<CIQRCodeFeature>(features.front());
    if (!code) {
        entOther();
        return;
    }
    qrStringUrl(code->messageString());
}

void ZVQrScanVc::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}
