#pragma once
// Items of the photo album (see PhotoAlbum.h) and the fetches that list them.
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSDate.h"
#include "Photos/PhotoAlbum.h"

enum class PHAssetMediaType : int { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

struct PHFetchOptions {
    // By creation date (the file's modification time): newest first unless set.
    bool creationDateAscending = false;
};

class PHAsset;

class PHFetchResult : public NSObject {
    PF_CLASS(PHFetchResult, NSObject)
  public:
    PHFetchResult() = default;
    explicit PHFetchResult(std::vector<Ref<PHAsset>> assets) : assets_(std::move(assets)) {}
    size_t count() const { return assets_.size(); }
    // Null past the end.
    Ref<PHAsset> objectAtIndex(size_t index) const;
    Ref<PHAsset> firstObject() const { return objectAtIndex(0); }
    Ref<PHAsset> lastObject() const;
    const std::vector<Ref<PHAsset>>& assets() const { return assets_; }

  private:
    std::vector<Ref<PHAsset>> assets_;
};

class PHAsset : public NSObject {
    PF_CLASS(PHAsset, NSObject)
  public:
    PHAsset() = default;

    // Each fetch reads the folder afresh.
    static Ref<PHFetchResult> fetchAssetsWithMediaType(
        PHAssetMediaType mediaType, const std::optional<PHFetchOptions>& options);
    static Ref<PHFetchResult> fetchAssetsWithOptions(const std::optional<PHFetchOptions>& options);
    // Identifiers that name nothing, or would reach outside the album, are
    // left out.
    static Ref<PHFetchResult> fetchAssetsWithLocalIdentifiers(
        const std::vector<std::string>& identifiers, const std::optional<PHFetchOptions>& options);

    // The path relative to the album folder.
    const std::string& localIdentifier() const { return item_.identifier; }
    PHAssetMediaType mediaType() const { return PHAssetMediaType(int(item_.type)); }
    int pixelWidth() const { return item_.pixelWidth; }
    int pixelHeight() const { return item_.pixelHeight; }
    // Seconds; 0 for images.
    double duration() const { return item_.duration; }
    NSDate creationDate() const {
        return NSDate::dateWithTimeIntervalSince1970(item_.modifiedSince1970);
    }

    // The file behind the asset (for the image manager).
    const std::string& filePath() const { return item_.path; }
    static Ref<PHAsset> withItem(platform::photos::AlbumItem item);

  private:
    platform::photos::AlbumItem item_;
};
