#pragma once
// The photo album is a folder of the sandbox, "<home>/Media/DCIM/": images
// (.jpg .jpeg .png .gif .webp) and videos (.mp4 .mov) anywhere below it.
// An item is named by its path relative to that folder. Everything found
// there is outside data: unreadable, oversized or undecodable files are left
// out of a listing rather than failing it, links are not followed, and a
// name never reaches outside the folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"

namespace platform::photos {

enum class AlbumItemType { Image = 1, Video = 2 };

struct AlbumItem {
    std::string identifier;  // relative to the album folder, '/'-separated
    std::string path;        // absolute
    AlbumItemType type = AlbumItemType::Image;
    int pixelWidth = 0;  // as displayed (after the EXIF or track turn)
    int pixelHeight = 0;
    double duration = 0;  // seconds; 0 for images
    double modifiedSince1970 = 0;
};

// Files above these sizes are skipped.
inline constexpr uint64_t kMaxImageBytes = 30ull * 1024 * 1024;
inline constexpr uint64_t kMaxVideoBytes = 2ull * 1024 * 1024 * 1024;

std::string albumFolder();
// The folder saved items go to.
std::string savedFolder();

// Makes "<home>/Media" and the album folder in it for the owner alone
// (0700, like the rest of the sandbox), closing them again when they were
// left open to others. False when either cannot be made a private folder
// (a link or a file stands there, or its mode cannot be set).
bool makeAlbumFolders();

// The type a file name's extension gives, if it is one the album shows.
std::optional<AlbumItemType> typeOfName(const std::string& name);

// Every readable item, newest first (ties by identifier).
std::vector<AlbumItem> listAlbum();
// The item an identifier names; nothing for identifiers that are absolute,
// contain "." or ".." components, pass through a link, or name nothing the
// album would list.
std::optional<AlbumItem> itemWithIdentifier(const std::string& identifier);

// Writes `data` into the saved folder as "<prefix>_NNNN.<extension>" under a
// name no file has yet (never overwriting, even against a concurrent
// writer). The identifier of the new item, or nothing with `error` set.
std::optional<std::string> saveToAlbum(const NSData& data, const std::string& prefix,
                                       const std::string& extension, NSError* error);

// Copies an album-type file (by its extension) into the saved folder the
// same way, keeping its extension.
std::optional<std::string> copyToAlbum(const std::string& source, const std::string& prefix,
                                       NSError* error);

}  // namespace platform::photos
