#pragma once
// The photo and video picker: the album as a grid (newest first unless
// sorted ascending), from which a person chooses up to `maxCount` photos,
// or one video. It dismisses itself, then reports to its delegate on the
// main thread. Settings that change what can be chosen or what comes back
// are honoured; the look (colours, language, numbering) is recorded for
// the screens that read it.
#include <optional>
#include <string>
#include <vector>

#include "Photos/PHAsset.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIMediaPicking.h"
#include "UIKit/UIViewController.h"

class AlbumGridView;
class AlbumPickerBar;
class AlbumPicker;

class AlbumPickerDelegate {
  public:
    virtual ~AlbumPickerDelegate() = default;
    virtual void didFinishPickingPhotos(AlbumPicker& picker, const std::vector<UIImageRef>& photos,
                                        const std::vector<Ref<PHAsset>>& assets,
                                        bool isSelectOriginalPhoto) {}
    virtual void didFinishPickingVideo(AlbumPicker& picker, const UIImageRef& coverImage,
                                       const Ref<PHAsset>& asset) {}
    virtual void didCancel(AlbumPicker& picker) {}
};

struct AlbumPickerSettings {
    bool allowPickingImage = true;
    bool allowPickingVideo = true;
    bool allowPickingOriginalPhoto = true;
    bool allowPickingGif = false;
    bool allowPickingMultipleVideo = false;
    bool allowTakePicture = true;
    bool allowTakeVideo = true;
    double videoMaximumDuration = 600;
    bool sortAscendingByModificationDate = true;
    bool showSelectedIndex = false;
    std::string preferredLanguage;
    std::optional<UIColor> iconThemeColor;
    bool showPhotoCannotSelectLayer = false;
    std::optional<UIColor> cannotSelectLayerColor;
    std::optional<UIColor> oKButtonTitleColorNormal;
    // Photos come back this many pixels wide at most, unless originals.
    double photoWidth = 828;
};

class AlbumPicker : public UIViewController, public UIMediaPicking {
    PF_CLASS(AlbumPicker, UIViewController)
  public:
    AlbumPicker(int64_t maxCount, Weak<AlbumPickerDelegate> delegate)
        : maxCount_(maxCount), delegate_(std::move(delegate)) {}

    int64_t maxCount() const { return maxCount_; }
    const Weak<AlbumPickerDelegate>& delegate() const { return delegate_; }
    AlbumPickerSettings& settings() { return settings_; }
    const AlbumPickerSettings& settings() const { return settings_; }
    // Assets chosen before opening; those still in the album start chosen.
    void setSelectedAssets(const std::vector<Ref<PHAsset>>& assets);
    std::vector<Ref<PHAsset>> selectedAssets() const;
    // The full-resolution choice (kept off unless originals are allowed).
    bool isSelectOriginalPhoto() const { return isSelectOriginalPhoto_; }
    void setIsSelectOriginalPhoto(bool original) {
        isSelectOriginalPhoto_ = original && settings_.allowPickingOriginalPhoto;
    }

    // The items the grid shows, in its order.
    std::vector<Ref<PHAsset>> albumAssets() const;
    const Ref<AlbumGridView>& gridView() const { return grid_; }
    // Cancel on the left, done (with the count chosen) on the right.
    const Ref<AlbumPickerBar>& bar() const { return bar_; }

    // A tap on a tile: a photo is chosen or unchosen (refused past the
    // maximum, or not of a kind that can be picked); a video, when videos
    // are picked one at a time and no photo is chosen, finishes at once.
    bool toggle(size_t index);
    // The done button: finishes with the chosen items; false with none.
    bool done();
    bool pickFromAlbum(size_t index) override;
    void cancelPicking() override;

    void loadView() override;
    void viewWillLayoutSubviews() override;

  private:
    bool pickable(const Ref<PHAsset>& asset) const;
    void finishWithPhotos(std::vector<Ref<PHAsset>> assets);
    void finishWithVideo(const Ref<PHAsset>& asset);
    void refreshSelection();

    int64_t maxCount_;
    Weak<AlbumPickerDelegate> delegate_;
    AlbumPickerSettings settings_;
    std::vector<std::string> selected_;  // identifiers, in choosing order
    bool isSelectOriginalPhoto_ = false;
    bool finished_ = false;
    Ref<AlbumPickerBar> bar_;
    Ref<AlbumGridView> grid_;
};
