#pragma once
// The system picker for a photo or a video: from the album (a grid of it,
// AlbumGridView) or from the camera (the fake camera's frame). A person
// picks by tapping a tile; automation picks with choose/takePhoto/
// recordVideo/cancel (Automation/PickerAutomation.h). The result goes to the
// delegate on the main thread; the delegate dismisses the picker.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSURL.h"
#include "Photos/PHAsset.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIMediaPicking.h"
#include "UIKit/UIViewController.h"

class AlbumGridView;
class AlbumPickerBar;
class UIImageView;
class UIImagePickerController;

enum class UIImagePickerControllerSourceType : int64_t {
    PhotoLibrary = 0,
    Camera = 1,
    SavedPhotosAlbum = 2,
};
enum class UIImagePickerControllerQualityType : int64_t {
    High = 0,
    Medium = 1,
    Low = 2,
    Type640x480 = 3,
    TypeIFrame1280x720 = 4,
    TypeIFrame960x540 = 5,
};
enum class UIImagePickerControllerCameraCaptureMode : int64_t { Photo = 0, Video = 1 };

inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeMovie = "public.movie";

inline constexpr const char* UIImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* UIImagePickerControllerOriginalImage =
    "UIImagePickerControllerOriginalImage";
inline constexpr const char* UIImagePickerControllerEditedImage =
    "UIImagePickerControllerEditedImage";
inline constexpr const char* UIImagePickerControllerMediaURL = "UIImagePickerControllerMediaURL";

// The info of a picked item. Only what applies is set: a photo has the
// original image (and the edited one when editing is allowed), a video its
// file URL.
struct UIImagePickerMediaInfo {
    std::string mediaType;  // kUTTypeImage or kUTTypeMovie
    UIImageRef originalImage;
    UIImageRef editedImage;
    std::optional<NSURL> mediaURL;

    // The image under UIImagePickerControllerOriginalImage or …EditedImage.
    UIImageRef imageForKey(std::string_view key) const;
    bool hasKey(std::string_view key) const;
};

class UIImagePickerControllerDelegate {
  public:
    virtual ~UIImagePickerControllerDelegate() = default;
    // Without an override the picker dismisses itself, as the system's does
    // for a delegate that does not answer.
    virtual void didFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                               const UIImagePickerMediaInfo& info);
    virtual void imagePickerControllerDidCancel(UIImagePickerController& picker);
};

class UIImagePickerController : public UIViewController, public UIMediaPicking {
    PF_CLASS(UIImagePickerController, UIViewController)
  public:
    UIImagePickerController() = default;

    // The album always; the camera only while a camera is attached.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);
    static std::vector<std::string> availableMediaTypesForSourceType(
        UIImagePickerControllerSourceType type);

    // Read when the view loads: set it before presenting.
    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType type);
    // [kUTTypeImage] unless set.
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    // Seconds; longer videos are refused. 600 by default.
    double videoMaximumDuration() const { return videoMaximumDuration_; }
    void setVideoMaximumDuration(double seconds) { videoMaximumDuration_ = seconds; }
    UIImagePickerControllerQualityType videoQuality() const { return videoQuality_; }
    void setVideoQuality(UIImagePickerControllerQualityType quality) { videoQuality_ = quality; }
    UIImagePickerControllerCameraCaptureMode cameraCaptureMode() const { return captureMode_; }
    void setCameraCaptureMode(UIImagePickerControllerCameraCaptureMode mode) {
        captureMode_ = mode;
    }
    const Weak<UIImagePickerControllerDelegate>& delegate() const { return delegate_; }
    void setDelegate(const Weak<UIImagePickerControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    // The album items the grid shows (those of the media types).
    std::vector<Ref<PHAsset>> albumAssets() const;
    const Ref<AlbumGridView>& gridView() const { return grid_; }
    // The bar with the title and the cancel button.
    const Ref<AlbumPickerBar>& bar() const { return bar_; }

    // Picking. Each reports to the delegate and returns true, or returns
    // false and reports nothing when the item does not fit the picker
    // (wrong source or media type, unreadable, a video too long).
    bool choose(size_t assetIndex);
    bool choose(const std::string& path);
    // The camera's current frame, as a photo.
    bool takePhoto();
    // A recorded video: a copy of the file at `path` in the temporary folder.
    bool recordVideo(const std::string& path);
    void cancel();
    bool pickFromAlbum(size_t index) override { return choose(index); }
    void cancelPicking() override { cancel(); }
    bool takeCameraPhoto() override { return takePhoto(); }

    // The square the edited image is cut from: the largest centred one.
    static UIImageRef centredSquare(const UIImageRef& image);

    void loadView() override;
    void viewWillLayoutSubviews() override;

  private:
    bool wants(const std::string& mediaType) const;
    bool finishWithImage(const UIImageRef& image);
    bool finishWithVideo(const std::string& path, double duration);
    void deliver(const UIImagePickerMediaInfo& info);

    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_{kUTTypeImage};
    bool allowsEditing_ = false;
    double videoMaximumDuration_ = 600;
    UIImagePickerControllerQualityType videoQuality_ = UIImagePickerControllerQualityType::Medium;
    UIImagePickerControllerCameraCaptureMode captureMode_ =
        UIImagePickerControllerCameraCaptureMode::Photo;
    Weak<UIImagePickerControllerDelegate> delegate_;
    Ref<AlbumPickerBar> bar_;
    Ref<AlbumGridView> grid_;
    Ref<UIImageView> cameraView_;
};
