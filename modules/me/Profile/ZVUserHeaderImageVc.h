#pragma once
// The own avatar full width on black, replaced by a photo from the album or
// the camera: cropped by the picker, compressed to JPEG by size, uploaded
// as the owner's avatar, and on success handed to the opener; the old
// picture then leaves the image cache and the screen goes back.
//
// The owner is this session's own user id (see ZVMeProfile.h): with none
// known yet the profile is fetched first, and nothing is uploaded without
// an owner. Opened with a group record, the screen shows and replaces the
// group's avatar ("群头像"): the owner is the group id and the service
// decides whether the user may change it.
#include <functional>
#include <optional>
#include <string>

#include "Foundation/NSData.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/ImagePicker/UIImagePickerController.h"
#include "UIKit/UIImageView.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/groups/Model/ZVGroupRecords.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

class ZVUserHeaderImageVc : public ZVBasicVc, public UIImagePickerControllerDelegate {
    PF_CLASS(ZVUserHeaderImageVc, ZVBasicVc)
  public:
    using Block = std::function<void(const UIImageRef&)>;
    // Encodes an image as JPEG at a quality (the tests' stand-in counts).
    using Encoder = std::function<std::optional<NSData>(const UIImageRef&, CGFloat quality)>;

    static constexpr const char* kAlbumDenied = "请开启相册访问权限";
    static constexpr const char* kCameraDenied = "相机权限没有打开";
    static constexpr const char* kNoCamera = "当前设备不支持拍照";

    static Ref<ZVUserHeaderImageVc> pushFromVC(const Ref<UIViewController>& from,
                                               const Ref<KBAccountGetModel>& record,
                                               const UIImageRef& imageData, Block success);
    // Group mode.
    static Ref<ZVUserHeaderImageVc> pushFromVC(const Ref<UIViewController>& from,
                                               const Ref<ZVGroupDetailDataModel>& group,
                                               const UIImageRef& imageData, Block success);

    void viewDidLoad() override;
    void moreClicked();
    void chengHeaderImage(int64_t index);
    bool canUserCamear();
    // JPEG at 1.0; over 300 KiB, one more encoding at 0.9, 0.5 or 0.01 by
    // the first result's size.
    static std::optional<NSData> imageCompressToData(const UIImageRef& image,
                                                     const Encoder& encoder = {});
    // Uploads `image` as the owner's avatar (the picked photo's road).
    void uploadImage(const UIImageRef& image);

    void didFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                       const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;

    const Ref<KBAccountGetModel>& myModel() const { return myModel_; }
    const Ref<ZVGroupDetailDataModel>& groupModel() const { return groupModel_; }
    const Ref<ZVUserHeaderView>& headerView() const { return headerView_; }
    const Ref<UIImageView>& headImageView();

  private:
    Ref<ZVUserHeaderImageVc> me();
    void upload(const UIImageRef& image, const std::string& owner);

    Ref<KBAccountGetModel> myModel_;
    Ref<ZVGroupDetailDataModel> groupModel_;
    Block block_;
    UIImageRef oldeImage_;
    Ref<ZVUserHeaderView> headerView_;
    Ref<UIImageView> headImageView_;
};
