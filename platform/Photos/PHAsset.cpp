/*
 * Builds fetch results from album items. Each fetch gathers its items as plain values, by listing
 * the album or looking up identifiers, and passes them to resultOf, which sorts them and wraps
 * each one in a PHAsset. A result is a snapshot: later changes to the album do not alter it.
 */
#include "Photos/PHAsset.h"

#include <algorithm>

namespace {

using platform::photos::AlbumItem;

Ref<PHFetchResult> resultOf(std::vector<AlbumItem> items,
                            const std::optional<PHFetchOptions>& options) {
    // listAlbum gives newest first; the identifier breaks ties either way.
    std::stable_sort(items.begin(), items.end(), [](const AlbumItem& a, const AlbumItem& b) {
        if (a.modifiedSince1970 != b.modifiedSince1970) {
            return a.modifiedSince1970 > b.modifiedSince1970;
        }
        return a.identifier < b.identifier;
    });
    // Reversing flips ties too: items with equal times run by ascending identifier when newest is
    // first, and by descending identifier when oldest is first.
    if (options && options->creationDateAscending) std::reverse(items.begin(), items.end());
    std::vector<Ref<PHAsset>> assets;
    assets.reserve(items.size());
    for (auto& item : items) assets.push_back(PHAsset::withItem(std::move(item)));
    return alloc<PHFetchResult>(std::move(assets));
}

}  // namespace

// Also covers index 0 of an empty result, which firstObject relies on.
Ref<PHAsset> PHFetchResult::objectAtIndex(size_t index) const {
    return index < assets_.size() ? assets_[index] : nullptr;
}

Ref<PHAsset> PHFetchResult::lastObject() const {
    return assets_.empty() ? nullptr : assets_.back();
}

Ref<PHAsset> PHAsset::withItem(platform::photos::AlbumItem item) {
    auto asset = alloc<PHAsset>();
    asset->item_ = std::move(item);
    return asset;
}

Ref<PHFetchResult> PHAsset::fetchAssetsWithMediaType(PHAssetMediaType mediaType,
                                                     const std::optional<PHFetchOptions>& options) {
    auto items = platform::photos::listAlbum();
    // Compares raw numbers, so the two enums must keep the same values; PHAsset::mediaType casts
    // on the same assumption.
    std::erase_if(items, [&](const AlbumItem& i) { return int(i.type) != int(mediaType); });
    return resultOf(std::move(items), options);
}

Ref<PHFetchResult> PHAsset::fetchAssetsWithOptions(const std::optional<PHFetchOptions>& options) {
    return resultOf(platform::photos::listAlbum(), options);
}

// The result follows the sort order, not the order of `identifiers`, and an identifier given twice
// yields two assets.
Ref<PHFetchResult> PHAsset::fetchAssetsWithLocalIdentifiers(
    const std::vector<std::string>& identifiers, const std::optional<PHFetchOptions>& options) {
    std::vector<AlbumItem> items;
    for (const auto& id : identifiers) {
        if (auto item = platform::photos::itemWithIdentifier(id)) items.push_back(std::move(*item));
    }
    return resultOf(std::move(items), options);
}
