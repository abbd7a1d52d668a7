#pragma once
// The chats' photo and video picking service: opens the album picker for a
// select type, and hands the result to its delegate on the main thread —
// pictures with the first one as JPEG, or a video exported at 640 × 480
// whose file is also copied into the hand-off file "tmp/videoTemp.mp4", so
// the bytes the chat uploads and the digest it sends name the same file.
//
// Select types: 2 videos, 3 images, anything else both (the chat passes 4).
// The camera (types 0 and 1) is not offered here: it logs and opens nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Kits/AlbumPicker/AlbumPicker.h"
#include "Photos/PHAsset.h"
#include "UIKit/Image/UIImage.h"

class UIViewController;

// The picked media handed out: the bytes to send, a video's length.
class KBData : public NSObject {
    PF_CLASS(KBData, NSObject)
  public:
    KBData() = default;
    // Images: the first picture as JPEG towards 100,000 bytes. Video: the
    // exported file, when it is at most kMaxVideoBytes (the chat refuses
    // larger ones and reads its size from the file).
    std::optional<NSData> data;
    double time = 0;  // seconds of a video
    double size = 0;  // never set
};

class KBImagePickerManageDelegate {
  public:
    virtual ~KBImagePickerManageDelegate() = default;
    // `kind` 3 images (path ""), 2 a video (path of the export).
    virtual void selectPickerSelectedPhotos(const std::vector<UIImageRef>& photos,
                                            const std::vector<Ref<PHAsset>>& assets,
                                            bool isOriginalPhoto, const Ref<KBData>& data,
                                            const std::string& outPutPath, int64_t kind) = 0;
};

class KBImagePickerManage : public NSObject, public AlbumPickerDelegate {
    PF_CLASS(KBImagePickerManage, NSObject)
  public:
    static constexpr int64_t kMaxJpegBytes = 100000;
    static constexpr uint64_t kMaxVideoBytes = 100ull << 20;
    static constexpr double kLongestVideo = 180;

    KBImagePickerManage() = default;
    static Ref<KBImagePickerManage> shared();

    void setDelegate(Weak<KBImagePickerManageDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void showImagePickerControllerWithMaxCount(int64_t maxCount,
                                               const Ref<UIViewController>& viewController,
                                               int64_t selectTakeType,
                                               const std::vector<Ref<PHAsset>>& assets,
                                               const std::vector<UIImageRef>& photos);

    // Fits an image within 640 × 1136 keeping its ratio (never enlarging)
    // and sets the JPEG quality for imageDataWriteToFile.
    UIImageRef imageProcessing(const UIImageRef& image);
    static UIImageRef imageWithImage(const UIImageRef& image, CGSize size);
    std::string imageDataWriteToFile(const UIImageRef& image);

    double compressionQuality() const { return compressionQuality_; }
    const Ref<KBData>& cdata() const { return cdata_; }
    const std::vector<UIImageRef>& selectedPhotos() const { return selectedPhotos_; }
    const std::vector<Ref<PHAsset>>& selectedAssets() const { return selectedAssets_; }
    // The picker of the last opening (tests drive it).
    const Ref<AlbumPicker>& albumPicker() const { return albumPicker_; }

    // AlbumPickerDelegate
    void didFinishPickingPhotos(AlbumPicker& picker, const std::vector<UIImageRef>& photos,
                                const std::vector<Ref<PHAsset>>& assets,
                                bool isSelectOriginalPhoto) override;
    void didFinishPickingVideo(AlbumPicker& picker, const UIImageRef& coverImage,
                               const Ref<PHAsset>& asset) override;

  private:
    void pushAlbumPickerController();
    void handOut(const std::string& path, int64_t kind);
    // The export copied into the hand-off file in chunks; false when it could
    // not be read whole.
    bool copyIntoHandOff(const std::string& exported);

    std::vector<UIImageRef> selectedPhotos_;
    std::vector<Ref<PHAsset>> selectedAssets_;
    bool isSelectOriginalPhoto_ = false;
    Weak<KBImagePickerManageDelegate> delegate_;
    int64_t maxCount_ = 9;
    Weak<UIViewController> superViewController_;
    int64_t selectType_ = 4;
    double compressionQuality_ = 1.0;
    Ref<KBData> cdata_;
    Ref<AlbumPicker> albumPicker_;
};
