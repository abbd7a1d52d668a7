/*
 * Shows assets as a scrolling grid of square tiles and reports a tap by the tile's index.
 * setAssets rebuilds the tiles in asset order, so one index means the same item in assets_,
 * tiles_, the selection and onSelect. Tiles get their frames later, in layoutSubviews. Video
 * covers are made during setAssets, while other pictures are delivered to a callback. Selection
 * borders live on the tiles, so they must be set again after setAssets.
 */
#include "UIKit/ImagePicker/AlbumGridView.h"

#include <cmath>
#include <cstdio>

#include "AVFoundation/AVAssetImageGenerator.h"
#include "AVFoundation/AVURLAsset.h"
#include "Core/MainThreadChecker.h"
#include "Photos/PHImageManager.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITapGestureRecognizer.h"

namespace {

// Rounds to whole seconds and has no hours field: 75.4 gives "1:15" and 3725 gives "62:05".
// Negative, infinite or NaN lengths give "0:00".
std::string lengthText(double seconds) {
    const long s = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

// The first frame of a video, for its tile.
UIImageRef videoCover(const Ref<PHAsset>& asset, CGFloat side) {
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(asset->filePath())));
    if (!generator) return nullptr;
    // Applies the track's rotation, so a video recorded sideways gets an upright cover.
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(CGSizeMake(side * 2, side * 2));
    NSError error;
    CGImageRef frame = generator->copyCGImageAtTime(kCMTimeZero, nullptr, &error);
    // A failed read gives null, and the tile then shows only its grey background.
    return frame ? UIImage::imageWithCGImage(frame) : nullptr;
}

}  // namespace

void AlbumGridView::initWithFrame(CGRect frame) {
    UIScrollView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    auto tap = alloc<UITapGestureRecognizer>();
    // One recognizer serves the whole grid. shared_from_this requires the view to be owned by a
    // shared pointer already.
    tap->initWithTarget(std::static_pointer_cast<AlbumGridView>(shared_from_this()),
                        &AlbumGridView::tapped);
    addGestureRecognizer(tap);
}

// Rounded down so a row never exceeds the width: with 4 columns and a spacing of 4, a width of 375
// gives 90.75, hence 90. The minimum of 1 keeps the side positive before the view has a width.
CGFloat AlbumGridView::tileSide() const {
    const CGFloat width = bounds().size.width;
    return std::max<CGFloat>(1, std::floor((width - kSpacing * (kColumns - 1)) / kColumns));
}

void AlbumGridView::setAssets(std::vector<Ref<PHAsset>> assets) {
    if (PF_REQUIRE_MAIN("AlbumGridView::setAssets")) return;
    for (const auto& tile : tiles_) tile->removeFromSuperview();
    tiles_.clear();
    assets_ = std::move(assets);
    // Taken from the bounds at this moment and used to size the picture requests; a later resize
    // moves the tiles but requests nothing again.
    const CGFloat side = tileSide();
    for (const auto& asset : assets_) {
        auto tile = alloc<UIImageView>();
        tile->init();
        tile->setContentMode(UIViewContentMode::ScaleAspectFill);
        tile->setClipsToBounds(true);
        tile->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
        tile->setAccessibilityIdentifier("album." + asset->localIdentifier());
        addSubview(tile);
        tiles_.push_back(tile);
        if (asset->mediaType() == PHAssetMediaType::Video) {
            tile->setImage(videoCover(asset, side));
            auto label = alloc<UILabel>();
            label->init();
            label->setText(lengthText(asset->duration()));
            label->setFont(UIFont::systemFontOfSize(11));
            label->setTextColor(UIColor::whiteColor());
            label->setTextAlignment(NSTextAlignment::Right);
            label->setFrame(CGRectMake(0, side - 16, side - 4, 14));
            label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                       UIViewAutoresizingFlexibleTopMargin);
            tile->addSubview(label);
        } else {
            // The callback holds its own tile weakly, so a result that comes after the tiles were
            // replaced neither keeps the old tile alive nor lands on a new one. A null image
            // leaves the grey background.
            PHImageManager::defaultManager()->requestImageForAsset(
                asset, CGSizeMake(side * 2, side * 2), PHImageContentMode::AspectFill, std::nullopt,
                [weak = Weak<UIImageView>(tile)](UIImageRef image, const PHImageResultInfo&) {
                    if (auto t = weak.lock(); t && image) t->setImage(image);
                });
        }
    }
    setNeedsLayout();
}

Ref<UIImageView> AlbumGridView::tileAtIndex(size_t index) const {
    return index < tiles_.size() ? tiles_[index] : nullptr;
}

// Replaces the whole selection, as tiles not listed lose their border. Indexes past the end match
// no tile and are ignored.
void AlbumGridView::setSelectedIndexes(const std::vector<size_t>& indexes) {
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const bool chosen = std::find(indexes.begin(), indexes.end(), i) != indexes.end();
        tiles_[i]->layer()->setBorderWidth(chosen ? 3 : 0);
        tiles_[i]->layer()->setBorderColor(CGColor::rgb(31 / 255.0, 185 / 255.0, 34 / 255.0, 1));
    }
}

void AlbumGridView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    const CGFloat side = tileSide();
    for (size_t i = 0; i < tiles_.size(); ++i) {
        // Fills row by row: with 4 columns, index 6 goes to column 2 of row 1, both counted from
        // zero.
        const CGFloat x = CGFloat(i % kColumns) * (side + kSpacing);
        const CGFloat y = CGFloat(i / kColumns) * (side + kSpacing);
        tiles_[i]->setFrame(CGRectMake(x, y, side, side));
    }
    // Rounds up so a partly filled row counts: 9 tiles in 4 columns need 3 rows.
    const size_t rows = (tiles_.size() + kColumns - 1) / kColumns;
    // The last row has no spacing below it, and an empty grid gets height 0 instead of a negative
    // one.
    setContentSize(
        CGSizeMake(bounds().size.width, rows ? CGFloat(rows) * (side + kSpacing) - kSpacing : 0));
}

void AlbumGridView::tapped(UITapGestureRecognizer* recognizer) {
    const CGPoint p =
        recognizer->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
    // Tile frames and the tap point are both in this view's coordinates, so the scroll offset
    // needs no correction. A tap in a gap selects nothing.
    for (size_t i = 0; i < tiles_.size(); ++i) {
        if (CGRectContainsPoint(tiles_[i]->frame(), p)) {
            if (onSelect) onSelect(i);
            return;
        }
    }
}
