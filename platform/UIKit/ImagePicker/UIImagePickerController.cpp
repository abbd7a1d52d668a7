/*
 * Presents the album grid or a still camera frame under a title bar and turns one picked item into
 * an info record for the delegate. Taps on the grid and the programmatic calls meet in the same
 * path: a source check first, then finishWithImage or finishWithVideo, then deliver. sourceType_
 * is read both when loadView builds the screen and at each pick, so it should be settled before
 * loading. The controller owns its grid and bar, while their callbacks and the delegate are held
 * weakly. Cancelling goes to the delegate too, and without a live delegate the picker dismisses
 * itself.
 */
#include "UIKit/ImagePicker/UIImagePickerController.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "AVFoundation/CaptureCamera.h"
#include "AVFoundation/CaptureDevice.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"
#include "Media/MediaBackend.h"
#include "Photos/PhotoAlbum.h"
#include "UIKit/ImagePicker/AlbumGridView.h"
#include "UIKit/ImagePicker/AlbumPickerBar.h"
#include "UIKit/UIImageView.h"

namespace fs = std::filesystem;

namespace {

// A copy of `source` in the temporary folder under a name no file has yet:
// the caller owns it and may move or delete it, as with a recorded video.
std::optional<std::string> temporaryCopy(const std::string& source) {
    // The result of creating the folder is not looked at: where it could not be made, the copy
    // below fails and reports that instead.
    const fs::path folder = NSTemporaryDirectory();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The extension is carried over, so clip.mov becomes picked-1.mov, or picked-2.mov when that
    // name is taken.
    const std::string extension = fs::path(source).extension().string();
    for (int n = 1; n < 10000; ++n) {
        const fs::path target = folder / ("picked-" + std::to_string(n) + extension);
        // copy_file without overwrite fails on an existing name, so two
        // pickers never share a file.
        if (fs::copy_file(source, target, fs::copy_options::none, ec)) return target.string();
        // A taken name is the one error worth another number. Anything else, such as a missing
        // source or a full disk, would fail the same way for the next name.
        if (ec != std::errc::file_exists) return std::nullopt;
    }
    // Reached when all 9999 names are taken.
    return std::nullopt;
}

}  // namespace

UIImageRef UIImagePickerMediaInfo::imageForKey(std::string_view key) const {
    if (key == UIImagePickerControllerOriginalImage) return originalImage;
    if (key == UIImagePickerControllerEditedImage) return editedImage;
    return nullptr;
}

bool UIImagePickerMediaInfo::hasKey(std::string_view key) const {
    if (key == UIImagePickerControllerMediaType) return !mediaType.empty();
    if (key == UIImagePickerControllerMediaURL) return mediaURL.has_value();
    // An unknown key falls through to imageForKey, which returns null for it, so the answer is
    // false.
    return imageForKey(key) != nullptr;
}

void UIImagePickerControllerDelegate::didFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                    const UIImagePickerMediaInfo&) {
    picker.dismissViewControllerAnimated(true);
}

void UIImagePickerControllerDelegate::imagePickerControllerDidCancel(
    UIImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    switch (type) {
        case UIImagePickerControllerSourceType::PhotoLibrary:
        case UIImagePickerControllerSourceType::SavedPhotosAlbum:
            return true;
        case UIImagePickerControllerSourceType::Camera:
            return AVCaptureDevice::isCameraAttached();
    }
    return false;
}

std::vector<std::string> UIImagePickerController::availableMediaTypesForSourceType(
    UIImagePickerControllerSourceType type) {
    // An unavailable source yields an empty list, so a caller can test for emptiness instead of
    // asking twice.
    if (!isSourceTypeAvailable(type)) return {};
    return {kUTTypeImage, kUTTypeMovie};
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type) {
    sourceType_ = type;
}

void UIImagePickerController::setMediaTypes(std::vector<std::string> types) {
    mediaTypes_ = std::move(types);
    // Before the view is loaded there is no grid to refresh; loadView then fills it from the types
    // set by that time.
    if (grid_) grid_->setAssets(albumAssets());
}

bool UIImagePickerController::wants(const std::string& mediaType) const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), mediaType) != mediaTypes_.end();
}

std::vector<Ref<PHAsset>> UIImagePickerController::albumAssets() const {
    std::vector<Ref<PHAsset>> kept;
    const auto fetched = PHAsset::fetchAssetsWithOptions(std::nullopt);
    for (const auto& asset : fetched->assets()) {
        // Whatever is not an image is treated as a movie, so two media types cover the whole
        // album. The fetched order is kept, which matters because picks go by index.
        const bool image = asset->mediaType() == PHAssetMediaType::Image;
        if (wants(image ? kUTTypeImage : kUTTypeMovie)) kept.push_back(asset);
    }
    return kept;
}

void UIImagePickerController::loadView() {
    auto root = alloc<UIView>();
    root->initWithFrame(CGRectMake(0, 0, 375, 667));
    root->setBackgroundColor(UIColor::whiteColor());
    // Both are cleared because one of them stays null for each source. Layout and choose test
    // these pointers, and a leftover from an earlier load would make them act on a view outside
    // this tree.
    grid_ = nullptr;
    cameraView_ = nullptr;
    if (sourceType_ == UIImagePickerControllerSourceType::Camera) {
        root->setBackgroundColor(UIColor::blackColor());
        cameraView_ = alloc<UIImageView>();
        cameraView_->init();
        cameraView_->setContentMode(UIViewContentMode::ScaleAspectFit);
        // The frame is read once, at load, so this is a still picture. With no frame the black
        // background shows through.
        if (auto frame = platform::testing::Camera::currentFrame())
            cameraView_->setImage(UIImage::imageWithCGImage(frame));
        root->addSubview(cameraView_);
    } else {
        grid_ = alloc<AlbumGridView>();
        grid_->init();
        // The controller owns the grid and the grid owns this function, so a strong capture would
        // form a cycle and neither would be freed.
        grid_->onSelect =
            [weak = Weak<UIImagePickerController>(std::static_pointer_cast<UIImagePickerController>(
                 shared_from_this()))](size_t index) {
                if (auto self = weak.lock()) self->choose(index);
            };
        root->addSubview(grid_);
    }
    // Weak for the same reason as the grid's callback: the bar belongs to the controller.
    auto weak = Weak<UIImagePickerController>(
        std::static_pointer_cast<UIImagePickerController>(shared_from_this()));
    bar_ = alloc<AlbumPickerBar>();
    bar_->init();
    bar_->setTitle(sourceType_ == UIImagePickerControllerSourceType::Camera ? "相机" : "照片");
    bar_->setRightTitle("取消");
    bar_->onRight = [weak] {
        if (auto self = weak.lock()) self->cancel();
    };
    root->addSubview(bar_);
    setView(root);
    if (grid_) grid_->setAssets(albumAssets());
}

void UIImagePickerController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    const CGFloat top = AlbumPickerBar::kHeight;
    if (bar_) bar_->setFrame(CGRectMake(0, 0, b.size.width, top));
    // A 375 by 667 view gives the content 603 points below the bar. A view shorter than the bar
    // gives it zero height, not a negative one.
    const CGRect content =
        CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, b.size.height - top));
    if (grid_) grid_->setFrame(content);
    if (cameraView_) cameraView_->setFrame(content);
}

UIImageRef UIImagePickerController::centredSquare(const UIImageRef& image) {
    if (!image) return nullptr;
    // The cut works on upright pixels, so the image's orientation is already applied and the
    // square matches what is seen.
    CGImageRef upright = image->uprightCGImage();
    if (!upright) return nullptr;
    const size_t w = upright->width(), h = upright->height();
    // A 400 by 300 image gives a side of 300 cut from x = 50, y = 0. An odd remainder rounds down:
    // width 401 also starts at 50.
    const size_t side = std::min(w, h);
    if (side == 0) return nullptr;
    const CGRect square =
        CGRectMake(CGFloat((w - side) / 2), CGFloat((h - side) / 2), CGFloat(side), CGFloat(side));
    CGImageRef cut = CGImageCreateWithImageInRect(upright, square);
    // The source's scale is passed on, so the cut has the same number of pixels per point as the
    // original.
    return cut ? UIImage::imageWithCGImage(cut, image->scale()) : nullptr;
}

bool UIImagePickerController::choose(size_t assetIndex) {
    if (sourceType_ == UIImagePickerControllerSourceType::Camera) return false;
    // The index counts tiles of the grid on show, when there is one.
    const auto assets = grid_ ? grid_->assets() : albumAssets();
    // The list is a local copy, so the chosen asset stays valid even if the delegate changes the
    // media types, and with them the grid's list, during the report.
    if (assetIndex >= assets.size()) return false;
    const auto& asset = assets[assetIndex];
    if (asset->mediaType() == PHAssetMediaType::Video)
        return finishWithVideo(asset->filePath(), asset->duration());
    return finishWithImage(UIImage::imageWithContentsOfFile(asset->filePath()));
}

// The kind is judged from the file's name. A video is then probed, both to confirm that it has a
// picture track and to learn the duration that finishWithVideo checks.
bool UIImagePickerController::choose(const std::string& path) {
    if (sourceType_ == UIImagePickerControllerSourceType::Camera) return false;
    const auto type = platform::photos::typeOfName(path);
    if (!type) return false;
    if (*type == platform::photos::AlbumItemType::Image)
        return finishWithImage(UIImage::imageWithContentsOfFile(path));
    const auto info = platform::MediaBackend::probeFile(path);
    if (!info || !info->hasVideo) return false;
    return finishWithVideo(path, info->durationSeconds);
}

bool UIImagePickerController::takePhoto() {
    if (sourceType_ != UIImagePickerControllerSourceType::Camera) return false;
    if (captureMode_ != UIImagePickerControllerCameraCaptureMode::Photo) return false;
    // The frame is read anew at the shot, so the photo can differ from the one loadView put on
    // screen.
    CGImageRef frame = platform::testing::Camera::currentFrame();
    if (!frame) return false;
    return finishWithImage(UIImage::imageWithCGImage(frame));
}

bool UIImagePickerController::recordVideo(const std::string& path) {
    if (sourceType_ != UIImagePickerControllerSourceType::Camera) return false;
    // Unlike takePhoto, which needs no more than a frame, this asks for an attached camera, since
    // the picture comes from the given file.
    if (!isSourceTypeAvailable(sourceType_)) return false;
    const auto info = platform::MediaBackend::probeFile(path);
    if (!info || !info->hasVideo) return false;
    return finishWithVideo(path, info->durationSeconds);
}

bool UIImagePickerController::finishWithImage(const UIImageRef& image) {
    // An image that failed to load arrives as null and is refused here, so callers pass their
    // result on unchecked.
    if (!image || !wants(kUTTypeImage)) return false;
    UIImagePickerMediaInfo info;
    info.mediaType = kUTTypeImage;
    info.originalImage = image;
    // The edited image is the automatic centred cut. If the cut fails the field stays null and
    // hasKey reports it as absent, while the original is still delivered.
    if (allowsEditing_) info.editedImage = centredSquare(image);
    deliver(info);
    return true;
}

bool UIImagePickerController::finishWithVideo(const std::string& path, double duration) {
    if (!wants(kUTTypeMovie)) return false;
    // A video of exactly the maximum length passes: with 600 allowed, 600.0 is taken and 600.1
    // refused.
    if (duration > videoMaximumDuration_) {
        LOG_INFO("UIImagePickerController: a %.1f s video is longer than the %.1f s allowed",
                 duration, videoMaximumDuration_);
        return false;
    }
    // The copy comes after the checks, so a refused video leaves no file behind. It is also what
    // keeps the album's own file out of the receiver's hands.
    const auto copy = temporaryCopy(path);
    if (!copy) return false;
    UIImagePickerMediaInfo info;
    info.mediaType = kUTTypeMovie;
    info.mediaURL = NSURL::fileURLWithPath(*copy);
    deliver(info);
    return true;
}

void UIImagePickerController::deliver(const UIImagePickerMediaInfo& info) {
    // The delegate usually dismisses the picker; keep it alive meanwhile.
    auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    // Locking holds the delegate for the length of the call. If it is already gone the picked item
    // is dropped and the picker closes, yet the pick still counts as successful.
    if (auto d = delegate_.lock())
        d->didFinishPickingMediaWithInfo(*self, info);
    else
        dismissViewControllerAnimated(true);
}

void UIImagePickerController::cancel() {
    // Held for the same reason as in deliver: dismissing may release the last other reference to
    // the picker.
    auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    if (auto d = delegate_.lock())
        d->imagePickerControllerDidCancel(*self);
    else
        dismissViewControllerAnimated(true);
}
