/*
 * Shows one avatar, a user's or a group's, and carries a replacement from the picker to the
 * server. The more button opens a sheet, its choice opens the picker, and the edited photo goes
 * through uploadImage, which finds the owner, to upload, which compresses and sends it. Whether
 * groupModel_ is set decides the title, the owner and the avatar type throughout. The loading HUD
 * is raised in uploadImage and taken down on whichever later path ends the work, so a new early
 * return there must hide it too.
 */
#include "modules/me/Profile/ZVUserHeaderImageVc.h"

#include "AVFoundation/CaptureDevice.h"
#include "Component/HUD/RXHUD.h"
#include "Foundation/NSURL.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "Vessa/Networking/Files/KBFileRecords.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/me/Views/ZVMeViewsCommon.h"
#include "modules/me/ZVMeProfile.h"
#include "modules/me/ZVMeReplies.h"
#include "modules/me/ZVMeScreens.h"
#include "ui/Popup/ZVMoreView.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {

// Limits in bytes, 300, 512 and 1024 KiB, compared with the size of the first encoding.
constexpr size_t kSmall = 307200;
constexpr size_t kMedium = 524288;
constexpr size_t kLarge = 1048576;

}  // namespace

Ref<ZVUserHeaderImageVc> ZVUserHeaderImageVc::me() {
    return std::static_pointer_cast<ZVUserHeaderImageVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// User mode: groupModel_ stays null, and that is what the other methods test. The record given
// here serves only to load the picture shown; the upload asks for the session's profile instead.
Ref<ZVUserHeaderImageVc> ZVUserHeaderImageVc::pushFromVC(const Ref<UIViewController>& from,
                                                         const Ref<KBAccountGetModel>& record,
                                                         const UIImageRef& imageData,
                                                         Block success) {
    auto screen = alloc<ZVUserHeaderImageVc>();
    screen->init();
    screen->myModel_ = record;
    screen->oldeImage_ = imageData;
    screen->block_ = std::move(success);
    if (auto navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(screen, true);
    return screen;
}

// The group must not be null, or the screen would behave as in user mode and replace the user's
// own avatar.
Ref<ZVUserHeaderImageVc> ZVUserHeaderImageVc::pushFromVC(const Ref<UIViewController>& from,
                                                         const Ref<ZVGroupDetailDataModel>& group,
                                                         const UIImageRef& imageData,
                                                         Block success) {
    auto screen = alloc<ZVUserHeaderImageVc>();
    screen->init();
    screen->groupModel_ = group;
    screen->oldeImage_ = imageData;
    screen->block_ = std::move(success);
    if (auto navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(screen, true);
    return screen;
}

void ZVUserHeaderImageVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const CGFloat W = zv::screenWidth(), H = zv::screenHeight();
    setTitle(groupModel_ ? "群头像" : "个人头像");
    view()->setBackgroundColor(UIColor::blackColor());

    auto more = UIButton::buttonWithType(UIButtonType::System);
    more->setImage(UIImage::imageNamed("iocn_friend_more"), UIControlState::Normal);
    more->sizeToFit();
    more->addTarget(me(), &ZVUserHeaderImageVc::moreClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(more);
    navigationItem()->setRightBarButtonItem(item);

    headerView_ = alloc<ZVUserHeaderView>();
    // Centres a square on the whole screen for a view that starts below the navigation bar. With W
    // 400, H 800 and a bar of 100, y is 400 - 200 - 100 = 100, so the middle lies at 300 in the
    // view and 400 on the screen.
    headerView_->initWithFrame(CGRectMake(0, H / 2 - W / 2 - zvme::navBarHeight(), W, W));
    view()->addSubview(headerView_);
    // A picture handed over by the opener is shown at once; without one the header view loads by
    // the group's or the user's id.
    if (oldeImage_) {
        headerView_->headImage()->setImage(oldeImage_);
    } else {
        headerView_->relaodDataWith(std::string(), groupModel_ ? groupModel_->group_id
                                                   : myModel_  ? myModel_->user_id
                                                               : std::nullopt);
    }
}

// Made on first use and laid over the header view, whose frame it copies, so it must not be called
// before viewDidLoad. Half the width as corner radius, 200 for a width of 400, clips the photo to
// a circle.
const Ref<UIImageView>& ZVUserHeaderImageVc::headImageView() {
    if (headImageView_) return headImageView_;
    headImageView_ = alloc<UIImageView>();
    headImageView_->initWithFrame(headerView_->frame());
    headImageView_->setClipsToBounds(true);
    headImageView_->layer()->setCornerRadius(headerView_->frame().size.width / 2);
    headImageView_->setContentMode(UIViewContentMode::ScaleAspectFill);
    view()->addSubview(headImageView_);
    return headImageView_;
}

void ZVUserHeaderImageVc::moreClicked() {
    auto sheet = alloc<ZVMoreView>();
    // The sheet holds the screen weakly, so a choice made after the screen is gone does nothing.
    const Weak<ZVUserHeaderImageVc> weakSelf = me();
    sheet->initWithDataArrary({"相册上传新头像", "拍照上传新头像"},
                              [weakSelf](int32_t index, const Ref<NSObject>&) {
                                  if (auto self = weakSelf.lock()) self->chengHeaderImage(index);
                              });
    zvme::addToFirstWindow(sheet);
}

// Index 0 is the album and any other value the camera, matching the order of the sheet's two
// entries. Each refusal returns before the picker is presented.
void ZVUserHeaderImageVc::chengHeaderImage(int64_t index) {
    auto picker = alloc<UIImagePickerController>();
    picker->init();
    picker->setDelegate(Weak<UIImagePickerControllerDelegate>(me()));
    // Required by didFinishPickingMediaWithInfo, which reads only the edited image.
    picker->setAllowsEditing(true);
    if (index == 0) {
        if (!ZVToolsObject::isOpenPhotoAlbum()) {
            auto box = alloc<ZVShowBoxView>();
            box->initWithTitle(std::optional<std::string>(kAlbumDenied),
                               std::optional<std::string>("确认"));
            zvme::addToFirstWindow(box);
            return;
        }
        picker->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
    } else {
        // Without a camera there is nothing to ask permission for.
        if (!UIImagePickerController::isSourceTypeAvailable(
                UIImagePickerControllerSourceType::Camera)) {
            zvme::toast(kNoCamera, view());
            return;
        }
        if (!canUserCamear()) return;
        picker->setSourceType(UIImagePickerControllerSourceType::Camera);
    }
    presentViewController(picker, true);
}

// Only a denied or restricted state blocks the camera. An undecided one counts as usable, because
// the system asks the user itself when the camera is first opened.
bool ZVUserHeaderImageVc::canUserCamear() {
    const auto status = AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo);
    if (status != AVAuthorizationStatus::Denied && status != AVAuthorizationStatus::Restricted)
        return true;
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(std::optional<std::string>(kCameraDenied),
                       std::optional<std::string>("取消"), std::optional<std::string>("前往设置"));
    box->setBlock([](const std::string& choice) {
        // Only the answer "1" leads to the system settings; any other just ends here.
        if (choice != "1") return;
        auto url = NSURL::URLWithString(UIApplicationOpenSettingsURLString);
        auto app = UIApplication::sharedApplication();
        if (url && app->canOpenURL(*url)) app->openURL(*url);
    });
    zvme::addToFirstWindow(box);
    return false;
}

std::optional<NSData> ZVUserHeaderImageVc::imageCompressToData(const UIImageRef& image,
                                                               const Encoder& encoder) {
    const Encoder encode = encoder ? encoder : [](const UIImageRef& i, CGFloat q) {
        return UIImageJPEGRepresentation(i, q);
    };
    // Both passes encode the original image, so the second does not add its loss to the first. A
    // first result of 400000 bytes is redone at 0.9, 600000 at 0.5 and 1048577 at 0.01, while
    // exactly 307200 is kept. The second result is returned as it comes, without another size
    // check, and a failed encoding gives nullopt.
    auto first = encode(image, 1.0);
    if (!first || first->length() <= kSmall) return first;
    const size_t size = first->length();
    const CGFloat quality = size > kLarge ? 0.01 : size > kMedium ? 0.5 : 0.9;
    return encode(image, quality);
}

void ZVUserHeaderImageVc::didFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                        const UIImagePickerMediaInfo& info) {
    auto image = info.imageForKey(UIImagePickerControllerEditedImage);
    picker.dismissViewControllerAnimated(true);
    // Without an edited image the picker just closes and nothing is uploaded.
    if (image) uploadImage(image);
}

void ZVUserHeaderImageVc::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void ZVUserHeaderImageVc::uploadImage(const UIImageRef& image) {
    // The new photo is shown before the server has answered.
    headImageView()->setImage(image);
    RXHUD::showLoadingOn(view());
    // A strong reference, so the screen lives until the profile callback has run.
    const auto self = me();
    if (groupModel_) {
        const std::string group = groupModel_->group_id.value_or("");
        if (group.empty()) {
            RXHUD::hideHUDForView(view(), true);
            return;
        }
        upload(image, group);
        return;
    }
    // The owner must be this session's user: never an id from a profile
    // another account left in the cache.
    zvme::withSessionProfile([self, image](const Ref<KBAccountGetModel>& profile,
                                           const Ref<VSAResult>& result,
                                           const Ref<KBAccountGetModel>& reply) {
        // A missing profile and a profile without an id both become an empty owner, so one test
        // stops both.
        const std::string owner = profile ? profile->user_id.value_or("") : "";
        if (owner.empty()) {
            RXHUD::hideHUDForView(self->view(), true);
            zvme::showFailure(result, reply, self->view());
            return;
        }
        self->upload(image, owner);
    });
}

// Expects the HUD to be showing already and the owner to be non-empty; both callers check the id
// first.
void ZVUserHeaderImageVc::upload(const UIImageRef& image, const std::string& owner) {
    auto data = imageCompressToData(image);
    if (!data) {
        RXHUD::hideHUDForView(view(), true);
        return;
    }
    const JsonValue fields{
        {"owner", owner}, {"owners", ""}, {"type", groupModel_ ? "group_avatar" : "user_avatar"}};
    auto request = alloc<KBPutImageReuqest>();
    // The reply keeps the screen until it has been handled.
    const auto self = me();
    request->upload(*data, fields, [self, image, owner](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(self->view(), true);
        auto reply = zvme::replyOf<KBPutFileModel>(result);
        if (!zvme::succeeded(reply)) {
            zvme::showFailure(result, reply, self->view());
            return;
        }
        // The opener gets the picked image, not the compressed JPEG. This and the cache cleanup
        // happen even if the user has left the screen meanwhile; only the step back depends on it.
        if (self->block_) self->block_(image);
        // Avatar views fetch the new picture the next time they load it.
        ZVDetermineFriend::cleaWebImageWith(owner);
        // Back only while this screen is the one shown.
        auto navigation = self->navigationController();
        if (navigation && navigation->topViewController() == self)
            navigation->popViewControllerAnimated(true);
    });
}
