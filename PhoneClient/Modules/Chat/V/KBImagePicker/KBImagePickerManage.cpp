/*
 * Opens the album picker over a given view controller, turns its answer into bytes to send and
 * passes them to the delegate on the main queue. An opening stores the request in this object, and
 * the picker's callbacks later replace the stored selection. Pictures go from the callback to
 * handOut, while a video is first exported and copied into the hand-off file. The image helpers at
 * the end stand apart from that path: imageProcessing sets the JPEG quality that a later
 * imageDataWriteToFile on the same object uses.
 */
#include "PhoneClient/Modules/Chat/V/KBImagePicker/KBImagePickerManage.h"

#include <cstdio>
#include <fstream>

#include "Core/Runtime.h"
#include "Darwin/Random.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/AlbumPicker/AlbumMediaManager.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIViewController.h"
#include "ui/Image/UIImageCompression.h"

namespace {

struct SharedPicker {
    Ref<KBImagePickerManage> picker;
};

}  // namespace

Ref<KBImagePickerManage> KBImagePickerManage::shared() {
    auto& shared = platform::Runtime::current().slot<SharedPicker>();
    if (!shared.picker) shared.picker = alloc<KBImagePickerManage>();
    return shared.picker;
}

void KBImagePickerManage::showImagePickerControllerWithMaxCount(
    int64_t maxCount, const Ref<UIViewController>& viewController, int64_t selectTakeType,
    const std::vector<Ref<PHAsset>>& assets, const std::vector<UIImageRef>& photos) {
    maxCount_ = maxCount;
    // A new object for this opening, so a delegate still holding the last one does not see its
    // bytes or duration change.
    cdata_ = alloc<KBData>();
    superViewController_ = viewController;
    selectType_ = selectTakeType;
    // Cleared first, because empty arguments skip the assignments below and the previous selection
    // would stay.
    selectedPhotos_.clear();
    selectedAssets_.clear();
    if (!assets.empty()) selectedAssets_ = assets;
    if (!photos.empty()) selectedPhotos_ = photos;
    // The request is already stored here, so types 0 and 1 still replace the last selection
    // although the delegate hears nothing.
    if (selectTakeType == 0 || selectTakeType == 1) {
        NSLog("picker: the camera is not available here");
        return;
    }
    pushAlbumPickerController();
}

void KBImagePickerManage::pushAlbumPickerController() {
    auto presenter = superViewController_.lock();
    // The screen is held weakly; once it is gone, no picker is made and albumPicker_ keeps its
    // last value.
    if (!presenter) return;
    auto self = std::static_pointer_cast<KBImagePickerManage>(shared_from_this());
    albumPicker_ =
        alloc<AlbumPicker>(maxCount_, std::static_pointer_cast<AlbumPickerDelegate>(self));
    auto& s = albumPicker_->settings();
    albumPicker_->setIsSelectOriginalPhoto(false);
    // Earlier picks are preselected for images only; types 2 and 4 start with nothing passed on.
    if (selectType_ == 3) albumPicker_->setSelectedAssets(selectedAssets_);
    s.allowTakePicture = true;
    s.allowTakeVideo = selectType_ == 3;
    s.videoMaximumDuration = kLongestVideo;
    s.iconThemeColor = UIColor(31 / 255.0, 185 / 255.0, 34 / 255.0, 1);
    s.showPhotoCannotSelectLayer = true;
    s.cannotSelectLayerColor = UIColor(1, 1, 1, 0.8);
    s.oKButtonTitleColorNormal = UIColor(1, 0, 0, 1);
    // Both tests exclude: type 3 turns videos off, type 2 turns images off, and 4 passes both
    // tests, so it offers both.
    s.allowPickingVideo = selectType_ != 3;
    s.allowPickingImage = selectType_ != 2;
    s.allowPickingOriginalPhoto = false;
    s.allowPickingGif = false;
    s.allowPickingMultipleVideo = false;
    s.sortAscendingByModificationDate = false;
    s.showSelectedIndex = true;
    s.preferredLanguage = "zh-Hans";
    albumPicker_->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    presenter->presentViewController(albumPicker_, true);
}

void KBImagePickerManage::handOut(const std::string& path, int64_t kind) {
    // Always on the main thread, whatever thread the result came on.
    Weak<KBImagePickerManage> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak, path, kind] {
        auto self = weak.lock();
        if (!self) return;
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        // Path and kind were copied into the block, but photos, assets and data are read when it
        // runs. A video reports false for the original flag, even if an earlier image pick left it
        // true.
        delegate->selectPickerSelectedPhotos(self->selectedPhotos_, self->selectedAssets_,
                                             kind == 3 && self->isSelectOriginalPhoto_,
                                             self->cdata_, path, kind);
    });
}

void KBImagePickerManage::didFinishPickingPhotos(AlbumPicker&,
                                                 const std::vector<UIImageRef>& photos,
                                                 const std::vector<Ref<PHAsset>>& assets,
                                                 bool isSelectOriginalPhoto) {
    selectedPhotos_ = photos;
    selectedAssets_ = assets;
    isSelectOriginalPhoto_ = isSelectOriginalPhoto;
    if (!cdata_) cdata_ = alloc<KBData>();
    // Only the first picture is encoded; the others reach the delegate as images. With no
    // pictures, the data stays as it was.
    if (!photos.empty()) cdata_->data = compressQualityWithMaxLength(photos.front(), kMaxJpegBytes);
    handOut("", 3);
}

void KBImagePickerManage::didFinishPickingVideo(AlbumPicker&, const UIImageRef& coverImage,
                                                const Ref<PHAsset>& asset) {
    selectedPhotos_ = {coverImage};
    selectedAssets_ = {asset};
    // A null or non-video asset ends here without a call to the delegate, though the selection has
    // already been replaced.
    if (!asset || asset->mediaType() != PHAssetMediaType::Video) return;
    if (!cdata_) cdata_ = alloc<KBData>();
    // Emptied first: a failed export leaves nothing in it to upload.
    DGVideoStrFileHandle::createTempFile();
    Weak<KBImagePickerManage> weak = weakFrom(this);
    AlbumMediaManager::manager()->getVideoOutputPathWithAsset(
        asset, "AVAssetExportPreset640x480",
        [weak, asset](const std::string& exported) {
            auto self = weak.lock();
            if (!self) return;
            if (!self->copyIntoHandOff(exported)) {
                NSLog("视频导出失败:%s,error:%s", exported.c_str(), "copy failed");
                // The copy may have stopped halfway, so the file is emptied again rather than left
                // with part of a video.
                DGVideoStrFileHandle::createTempFile();
                return;
            }
            self->cdata_->time = asset->duration();
            // Comes last, once the copy has set the bytes and the duration is stored, so the
            // delegate gets a complete KBData.
            self->handOut(exported, 2);
        },
        [](const std::string& message, const std::optional<NSError>& error) {
            NSLog("视频导出失败:%s,error:%s", message.c_str(),
                  error ? error->localizedDescription.c_str() : "");
        });
}

// Needs cdata_ to exist. It fills the hand-off file and cdata_->data in the same pass.
bool KBImagePickerManage::copyIntoHandOff(const std::string& exported) {
    std::ifstream in(exported, std::ios::binary);
    if (!in) return false;
    // Pieces are appended, so the file has to start empty. The export is opened before this, so an
    // unreadable one leaves the hand-off file untouched.
    DGVideoStrFileHandle::createTempFile();
    const std::string handOff = DGVideoStrFileHandle::tempFilePath();
    // In chunks: a long video is never held whole in memory for the copy.
    std::vector<char> chunk(1 << 20);
    uint64_t total = 0;
    NSData kept;
    bool keep = true;
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        // The last read usually comes up short and ends the loop: 2.5 MiB gives pieces of 1, 1 and
        // 0.5 MiB. At exactly 2 MiB a third read returns 0 bytes.
        const auto n = size_t(in.gcount());
        if (n == 0) break;
        NSData piece(chunk.data(), n);
        if (!DGVideoStrFileHandle::appendFileData(handOff, piece)) return false;
        total += n;
        // Once over the limit, keep stays false: 100 full chunks are exactly kMaxVideoBytes and
        // still fit, a 101st does not. The file copy carries on regardless.
        keep = keep && total <= kMaxVideoBytes;
        if (keep) kept.appendData(piece);
    }
    // The end of the file sets only the eof and fail bits, so bad() singles out a real read error.
    if (in.bad()) return false;
    cdata_->data = keep ? std::optional<NSData>(std::move(kept)) : std::nullopt;
    return true;
}

UIImageRef KBImagePickerManage::imageProcessing(const UIImageRef& image) {
    if (!image) return nullptr;
    UIImageRef upright = image;
    // Redrawing turns the pixels upright, so the width and height tested below are those the
    // viewer sees.
    if (image->imageOrientation() != UIImageOrientation::Up)
        upright = imageWithImage(image, image->size());
    const double w = upright->size().width, h = upright->size().height;
    CGSize target = CGSizeMake(w, h);
    if (w > 640 || h > 1136) {
        compressionQuality_ = 0.5;
        // Fits within 640 × 1136, never enlarging either side.
        const double scale = std::min(640.0 / w, 1136.0 / h);
        // For 1280 × 1136 the ratios are 0.5 and 1, so the scale is 0.5 and the result 640 × 568.
        target = CGSizeMake(w * scale, h * scale);
    } else {
        compressionQuality_ = 0.6;
    }
    return imageWithImage(upright, target);
}

UIImageRef KBImagePickerManage::imageWithImage(const UIImageRef& image, CGSize size) {
    if (!image) return nullptr;
    // Scale 1 makes one point one pixel, so the size counts pixels; false keeps transparency.
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    image->drawInRect(CGRectMake(0, 0, size.width, size.height));
    auto result = UIImage::imageWithCGImage(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();
    return result;
}

std::string KBImagePickerManage::imageDataWriteToFile(const UIImageRef& image) {
    auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    if (caches.empty() || !image) return {};
    char name[32];
    // The cast to a signed number can give a minus sign: 4294967294 becomes "img_-2.jpg". The
    // longest name takes 20 bytes with its terminator, within the 32.
    std::snprintf(name, sizeof name, "img_%d.jpg", int32_t(arc4random_uniform(0xFFFFFFFFu)));
    const std::string path = caches.front() + "/" + name;
    // Uses the quality set by the last imageProcessing call, or 1.0 if there was none.
    auto jpeg = UIImageJPEGRepresentation(image, compressionQuality_);
    if (!jpeg) return {};
    (void)jpeg->writeToFile(path, true);
    return path;
}
