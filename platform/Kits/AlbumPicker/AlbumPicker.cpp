/*
 * Shows a grid of album items under a title bar and hands the chosen ones to a delegate. The
 * choice is kept in selected_ as identifiers in choosing order, and is matched against the listed
 * assets when it is drawn or delivered. Taps reach toggle, and the bar's buttons reach done and
 * cancelPicking; a lone video ends the picking at once, while other items wait for done. Finishing
 * and cancelling both set finished_ first, so a picker ends once. Pictures are fetched through
 * AlbumMediaManager before the delegate hears of the choice.
 */
#include "Kits/AlbumPicker/AlbumPicker.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Kits/AlbumPicker/AlbumMediaManager.h"
#include "UIKit/ImagePicker/AlbumGridView.h"
#include "UIKit/ImagePicker/AlbumPickerBar.h"

namespace {

bool isGif(const Ref<PHAsset>& asset) {
    // The extension comes from the identifier, not from the file path, and is lowered first, so
    // "A.GIF" matches too.
    std::string ext = std::filesystem::path(asset->localIdentifier()).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext == ".gif";
}

}  // namespace

void AlbumPicker::setSelectedAssets(const std::vector<Ref<PHAsset>>& assets) {
    selected_.clear();
    for (const auto& a : assets) {
        // Null entries are skipped, and entries beyond maxCount_ are dropped from the end.
        if (a && int64_t(selected_.size()) < maxCount_) selected_.push_back(a->localIdentifier());
    }
    refreshSelection();
}

// Follows choosing order, not grid order. Identifiers that are not among the listed assets are
// left out, so the result can be shorter than selected_.
std::vector<Ref<PHAsset>> AlbumPicker::selectedAssets() const {
    std::vector<Ref<PHAsset>> out;
    const auto shown = grid_ ? grid_->assets() : albumAssets();
    for (const auto& id : selected_) {
        auto it = std::find_if(shown.begin(), shown.end(),
                               [&](const Ref<PHAsset>& a) { return a->localIdentifier() == id; });
        if (it != shown.end()) out.push_back(*it);
    }
    return out;
}

// Anything that is not a video follows the image setting. The asset must not be null.
bool AlbumPicker::pickable(const Ref<PHAsset>& asset) const {
    return asset->mediaType() == PHAssetMediaType::Video ? settings_.allowPickingVideo
                                                         : settings_.allowPickingImage;
}

std::vector<Ref<PHAsset>> AlbumPicker::albumAssets() const {
    PHFetchOptions options;
    options.creationDateAscending = settings_.sortAscendingByModificationDate;
    std::vector<Ref<PHAsset>> kept;
    const auto fetched = PHAsset::fetchAssetsWithOptions(options);
    for (const auto& asset : fetched->assets()) {
        if (pickable(asset)) kept.push_back(asset);
    }
    return kept;
}

void AlbumPicker::loadView() {
    auto root = alloc<UIView>();
    root->initWithFrame(CGRectMake(0, 0, 375, 667));
    root->setBackgroundColor(UIColor::whiteColor());
    grid_ = alloc<AlbumGridView>();
    grid_->init();
    // The callbacks hold the picker weakly: it owns the grid and the bar, and a strong reference
    // in them would form a cycle that keeps it alive.
    grid_->onSelect = [weak = Weak<AlbumPicker>(
                           std::static_pointer_cast<AlbumPicker>(shared_from_this()))](size_t i) {
        if (auto self = weak.lock()) self->toggle(i);
    };
    root->addSubview(grid_);
    auto weak = Weak<AlbumPicker>(std::static_pointer_cast<AlbumPicker>(shared_from_this()));
    bar_ = alloc<AlbumPickerBar>();
    bar_->init();
    bar_->setTitle(settings_.allowPickingImage ? "照片" : "视频");
    bar_->setLeftTitle("取消");
    bar_->onLeft = [weak] {
        if (auto self = weak.lock()) self->cancelPicking();
    };
    bar_->onRight = [weak] {
        if (auto self = weak.lock()) self->done();
    };
    root->addSubview(bar_);
    setView(root);
    // The grid needs its assets before refreshSelection, which turns the identifiers into
    // positions in that list. This also shows a selection set before the view was loaded.
    grid_->setAssets(albumAssets());
    refreshSelection();
}

void AlbumPicker::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    const CGFloat top = AlbumPickerBar::kHeight;
    bar_->setFrame(CGRectMake(0, 0, b.size.width, top));
    // Clamped to 0 for a view shorter than the bar.
    grid_->setFrame(CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, b.size.height - top)));
}

void AlbumPicker::refreshSelection() {
    // Before loadView there is nothing to draw; the selection itself is already stored.
    if (!grid_) return;
    // "完成" with the count, as the chats' picker shows it; off with none.
    bar_->setRightTitle(selected_.empty() ? "完成"
                                          : "完成(" + std::to_string(selected_.size()) + ")");
    bar_->setRightEnabled(!selected_.empty());
    // Built in choosing order: if the grid shows a, b, c and c was chosen before a, the indexes
    // are 2, 0.
    std::vector<size_t> indexes;
    const auto& shown = grid_->assets();
    for (const auto& id : selected_) {
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i]->localIdentifier() == id) indexes.push_back(i);
    }
    grid_->setSelectedIndexes(indexes);
}

// Returns true when the tap changed the selection or finished with a video, false when it was
// refused.
bool AlbumPicker::toggle(size_t index) {
    if (finished_) return false;
    const auto shown = grid_ ? grid_->assets() : albumAssets();
    if (index >= shown.size()) return false;
    const auto& asset = shown[index];
    if (!pickable(asset)) return false;
    const bool video = asset->mediaType() == PHAssetMediaType::Video;
    if (video && !settings_.allowPickingMultipleVideo) {
        if (!selected_.empty()) return false;  // photos and a lone video do not mix
        finishWithVideo(asset);
        return true;
    }
    auto it = std::find(selected_.begin(), selected_.end(), asset->localIdentifier());
    if (it != selected_.end()) {
        selected_.erase(it);
    } else {
        // Applies to additions only: with maxCount_ 3 and three chosen, a fourth is refused, but
        // tapping a chosen one still removes it.
        if (int64_t(selected_.size()) >= maxCount_) return false;
        selected_.push_back(asset->localIdentifier());
    }
    refreshSelection();
    return true;
}

bool AlbumPicker::done() {
    if (finished_) return false;
    auto assets = selectedAssets();
    // Tests the matched assets rather than selected_, so a selection whose items are no longer
    // listed does not finish the picker.
    if (assets.empty()) return false;
    finishWithPhotos(std::move(assets));
    return true;
}

// Picks a single item and finishes in one step. It replaces the earlier selection, except for a
// lone video, which goes through toggle and is refused there while something is selected.
bool AlbumPicker::pickFromAlbum(size_t index) {
    if (finished_) return false;
    const auto shown = grid_ ? grid_->assets() : albumAssets();
    if (index >= shown.size() || !pickable(shown[index])) return false;
    if (shown[index]->mediaType() == PHAssetMediaType::Video &&
        !settings_.allowPickingMultipleVideo)
        return toggle(index);
    selected_ = {shown[index]->localIdentifier()};
    return done();
}

void AlbumPicker::cancelPicking() {
    if (finished_) return;
    finished_ = true;
    // Holds the picker through the dismissal, which may drop its last other owner, so the delegate
    // still gets a valid object.
    auto self = std::static_pointer_cast<AlbumPicker>(shared_from_this());
    dismissViewControllerAnimated(true);
    if (auto d = delegate_.lock()) d->didCancel(*self);
}

void AlbumPicker::finishWithPhotos(std::vector<Ref<PHAsset>> assets) {
    finished_ = true;
    auto self = std::static_pointer_cast<AlbumPicker>(shared_from_this());
    // Pictures arrive one by one on the main queue; the delegate hears once
    // they all have, in choosing order.
    struct Gathering {
        std::vector<UIImageRef> photos;
        std::vector<Ref<PHAsset>> assets;
        size_t pending = 0;
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->photos.resize(assets.size());
    gathering->assets = assets;
    // Set to the full count before the loop, so a picture that is ready at once cannot bring it to
    // 0 early: with three assets, a GIF loaded first leaves 2.
    gathering->pending = assets.size();
    const bool original = isSelectOriginalPhoto_;
    // Holds the picker strongly until the last picture arrives, even if its owner lets go
    // meanwhile. The original-size choice was copied beforehand, so a later change does not affect
    // this delivery.
    auto finish = [self, gathering, original] {
        std::vector<UIImageRef> photos;
        std::vector<Ref<PHAsset>> kept;
        for (size_t i = 0; i < gathering->photos.size(); ++i) {
            // Photo and asset are dropped together so the two lists stay parallel: if the second
            // of three fails, both hold the first and third.
            if (!gathering->photos[i]) continue;  // unreadable since it was listed
            photos.push_back(gathering->photos[i]);
            kept.push_back(gathering->assets[i]);
        }
        self->dismissViewControllerAnimated(true);
        if (auto d = self->delegate_.lock())
            d->didFinishPickingPhotos(*self, photos, kept, original);
    };
    for (size_t i = 0; i < assets.size(); ++i) {
        const auto& asset = assets[i];
        if (settings_.allowPickingGif && isGif(asset)) {
            // Loaded whole from its file to keep the animation; the width and the original-size
            // choice play no part here.
            gathering->photos[i] = UIImage::imageWithContentsOfFile(asset->filePath());
            if (--gathering->pending == 0) finish();
            continue;
        }
        AlbumMediaManager::manager()->getPhotoWithAsset(
            asset, original ? 0 : settings_.photoWidth,
            [gathering, i, finish](UIImageRef photo, bool, std::optional<NSError>) {
                // A still picture: the first frame of an animation.
                if (photo && !photo->images().empty()) photo = photo->images().front();
                // Stored by position, so choosing order holds whatever order the pictures arrive
                // in. A failed one stores null but still counts down, otherwise finish would never
                // run.
                gathering->photos[i] = photo;
                // A plain counter without a lock: it relies on these callbacks running on the same
                // thread as the loop above.
                if (--gathering->pending == 0) finish();
            });
    }
}

void AlbumPicker::finishWithVideo(const Ref<PHAsset>& asset) {
    // Set before the cover is requested, so taps made while it loads are refused.
    finished_ = true;
    auto self = std::static_pointer_cast<AlbumPicker>(shared_from_this());
    AlbumMediaManager::manager()->getPhotoWithAsset(
        asset, settings_.photoWidth, [self, asset](UIImageRef cover, bool, std::optional<NSError>) {
            self->dismissViewControllerAnimated(true);
            // The delegate gets the asset itself, not an exported file, and is called even when
            // the cover is null.
            if (auto d = self->delegate_.lock()) d->didFinishPickingVideo(*self, cover, asset);
        });
}
