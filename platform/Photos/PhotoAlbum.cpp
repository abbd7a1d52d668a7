/*
 * Stores and finds album items as plain files, with no index beside them. A listing walks the
 * folder, picks files by extension and lets describe() open each one for its size and duration; a
 * lookup by identifier checks the path first and then uses the same describe(), so both accept the
 * same content. Saving goes the other way: the folders are made private, a free numbered name is
 * claimed, and the bytes are written through a callback. The identifier a save returns has the
 * form the lookup takes.
 */
#include "Photos/PhotoAlbum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "Foundation/NSPathUtilities.h"
#include "ImageIO/ImageDecoder.h"
#include "Media/MediaBackend.h"

namespace fs = std::filesystem;

namespace platform::photos {
namespace {

// Name numbers tried before saving gives up (a folder this full is broken).
constexpr int kMaxSaveNumber = 99999;

// The result keeps its dot: "A.JPG" gives ".jpg". A name that is nothing but ".jpg" has no
// extension and gives an empty string.
std::string lowerExtension(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    for (auto& c : ext) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return ext;
}

// The whole file, unless it is not a plain file or larger than `limit`.
std::optional<std::vector<uint8_t>> readSmallFile(const std::string& path, uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::vector<uint8_t>> out;
    // Checked on the open descriptor, so the answer is about the very file that is read, even if
    // the path has been replaced since.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= limit) {
        std::vector<uint8_t> bytes(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // End of file before the expected size means the file shrank meanwhile; the short
            // result is then dropped, not returned in part.
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got == bytes.size()) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

double mtimeOf(const struct stat& st) {
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

// Fills in what the file's content says; false when it is not a usable item.
bool describe(AlbumItem& item) {
    // lstat looks at the link itself, so a link to a picture is not a regular file and is refused.
    struct stat st {};
    if (::lstat(item.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    item.modifiedSince1970 = mtimeOf(st);
    if (item.type == AlbumItemType::Image) {
        if (uint64_t(st.st_size) > kMaxImageBytes) return false;
        auto bytes = readSmallFile(item.path, kMaxImageBytes);
        if (!bytes) return false;
        // The picture is really decoded, so a damaged file with a good extension is left out. The
        // first frame gives the size of an animation.
        auto decoded = ImageDecoder::decode(bytes->data(), bytes->size());
        if (!decoded || decoded->frames.empty() || decoded->frames.front().empty()) return false;
        int w = decoded->frames.front().width, h = decoded->frames.front().height;
        // Orientations 5–8 turn the picture a quarter: width and height swap.
        if (int(decoded->orientation) >= 5) std::swap(w, h);
        // A 4000×3000 picture with orientation 6 is reported as 3000×4000.
        item.pixelWidth = w;
        item.pixelHeight = h;
        return true;
    }
    // Only the probe looks into a video; its bytes are not loaded here, as an image's are.
    if (uint64_t(st.st_size) > kMaxVideoBytes) return false;
    if (::access(item.path.c_str(), R_OK) != 0) return false;
    auto info = MediaBackend::probeFile(item.path);
    if (!info || !info->hasVideo) return false;
    const CGSize shown = info->displaySize();
    item.pixelWidth = int(shown.width);
    item.pixelHeight = int(shown.height);
    item.duration = info->durationSeconds;
    return true;
}

// Identifiers differ within a listing, so files with equal times still get one fixed order.
bool newerFirst(const AlbumItem& a, const AlbumItem& b) {
    if (a.modifiedSince1970 != b.modifiedSince1970) {
        return a.modifiedSince1970 > b.modifiedSince1970;
    }
    return a.identifier < b.identifier;
}

// The album's folders hold the user's pictures: the owner's alone.
constexpr mode_t kAlbumFolderMode = 0700;

// Makes `dir` (its parent exists) a private folder: made with the mode when
// missing, the mode set again when it exists. Never through a link.
bool makePrivateFolder(const std::string& dir) {
    // mkdir makes one level only, and an existing entry is no failure yet: what stands there is
    // examined next.
    if (::mkdir(dir.c_str(), kAlbumFolderMode) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        // Set by hand because lstat succeeded, and saveWith() puts errno into its error text.
        errno = ENOTDIR;
        return false;
    }
    // Needed for a new folder too, since the process umask can take bits away from the mode given
    // to mkdir.
    if ((st.st_mode & 0777) == kAlbumFolderMode) return true;
    return ::chmod(dir.c_str(), kAlbumFolderMode) == 0;
}

}  // namespace

bool makeAlbumFolders() {
    const std::string home = NSHomeDirectory();
    // Without this an empty home would put the folders at the root of the file system.
    if (home.empty()) return false;
    // The order matters: the album folder can only be made once "Media" exists.
    return makePrivateFolder(home + "/Media") && makePrivateFolder(albumFolder());
}

std::string albumFolder() {
    return NSHomeDirectory() + "/Media/DCIM";
}

std::string savedFolder() {
    return albumFolder() + "/Saved";
}

// Judges the name alone; nothing is opened, and the file need not exist.
std::optional<AlbumItemType> typeOfName(const std::string& name) {
    const std::string ext = lowerExtension(name);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif" || ext == ".webp") {
        return AlbumItemType::Image;
    }
    if (ext == ".mp4" || ext == ".mov") return AlbumItemType::Video;
    return std::nullopt;
}

std::vector<AlbumItem> listAlbum() {
    std::vector<AlbumItem> items;
    const fs::path root = albumFolder();
    std::error_code ec;
    // Links are not followed: an album entry never leads outside the folder.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    // A missing album folder sets the error at once and gives an empty list.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (!fs::is_regular_file(status)) continue;
        // The cheap name test comes first, so files of other types are never opened or decoded.
        const auto type = typeOfName(it->path().filename().string());
        if (!type) continue;
        AlbumItem item;
        // For "<album>/Saved/IMG_0001.png" this gives "Saved/IMG_0001.png".
        item.identifier = it->path().lexically_relative(root).generic_string();
        item.path = it->path().string();
        item.type = *type;
        if (describe(item)) items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), newerFirst);
    return items;
}

std::optional<AlbumItem> itemWithIdentifier(const std::string& identifier) {
    // System calls stop at a NUL, so a name containing one would be checked as one path and opened
    // as another.
    if (identifier.empty() || identifier.find('\0') != std::string::npos) return std::nullopt;
    const fs::path relative(identifier);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
        return std::nullopt;
    }
    for (const auto& part : relative) {
        // The empty part comes from a trailing slash, as in "Saved/".
        if (part == ".." || part == "." || part.empty()) return std::nullopt;
    }
    const auto type = typeOfName(relative.filename().string());
    if (!type) return std::nullopt;
    // Every folder on the way must be a real folder, not a link out.
    fs::path at = albumFolder();
    std::error_code ec;
    // "Saved/a.png" is checked as "<album>/Saved" and then as "<album>/Saved/a.png"; looking at
    // the full path alone would miss a linked folder.
    for (const auto& part : relative) {
        at /= part;
        const auto status = fs::symlink_status(at, ec);
        if (ec || fs::is_symlink(status)) return std::nullopt;
    }
    AlbumItem item;
    item.identifier = relative.generic_string();
    item.path = at.string();
    item.type = *type;
    if (!describe(item)) return std::nullopt;
    return item;
}

namespace {

// A write may take only part of the data, so the loop goes on from where it stopped. Zero length
// succeeds without writing.
bool writeAll(int fd, const uint8_t* data, size_t length) {
    size_t put = 0;
    while (put < length) {
        const ssize_t w = ::write(fd, data + put, length - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        put += size_t(w);
    }
    return true;
}

// Creates "<prefix>_NNNN.<extension>" in the saved folder under the first
// free number and lets `fill` write it; a failed fill removes the file.
std::optional<std::string> saveWith(const std::string& prefix, const std::string& extension,
                                    const std::function<bool(int fd)>& fill, NSError* error) {
    const fs::path folder = savedFolder();
    if (!makeAlbumFolders() || !makePrivateFolder(folder.string())) {
        setError(error, NSError::make(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                      std::string("The album folder cannot be made: ") +
                                          std::strerror(errno)));
        return std::nullopt;
    }
    // The search starts at 1 on each save, so a number freed by a deleted file is used again.
    for (int n = 1; n <= kMaxSaveNumber; ++n) {
        char name[64];
        // Four digits are the minimum, not the limit: 7 gives "_0007." and 12345 gives "_12345.".
        // The dot is added here, so `extension` comes without one.
        std::snprintf(name, sizeof name, "%s_%04d.", prefix.c_str(), n);
        const std::string file = name + extension;
        const std::string path = (folder / file).string();
        // O_EXCL: a name another writer took meanwhile is never overwritten.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Only a taken name is worth another number; other failures end the search.
            if (errno == EEXIST) continue;
            break;
        }
        const bool filled = fill(fd);
        // close can report a write error that came late, so its result counts as part of the
        // write.
        const bool closed = ::close(fd) == 0;
        if (!filled || !closed) {
            ::unlink(path.c_str());
            break;
        }
        // Has to match savedFolder(), because identifiers are relative to the album folder.
        return "Saved/" + file;
    }
    setError(error, NSError::make(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                  "The item could not be written to the album."));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> saveToAlbum(const NSData& data, const std::string& prefix,
                                       const std::string& extension, NSError* error) {
    // Capturing by reference is enough, as saveWith() runs the callback before it returns.
    return saveWith(
        prefix, extension, [&](int fd) { return writeAll(fd, data.bytes(), data.length()); },
        error);
}

std::optional<std::string> copyToAlbum(const std::string& source, const std::string& prefix,
                                       NSError* error) {
    const auto type = typeOfName(source);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (!type || in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) ||
        uint64_t(st.st_size) > (*type == AlbumItemType::Video ? kMaxVideoBytes : kMaxImageBytes)) {
        // The descriptor may be open although another check failed.
        if (in >= 0) ::close(in);
        setError(error, NSError::make(NSCocoaErrorDomain, NSFileReadUnknownError,
                                      "The file cannot be saved to the album."));
        return std::nullopt;
    }
    // An accepted type guarantees a leading dot to cut off: "CLIP.MOV" gives "mov".
    const std::string extension = lowerExtension(source).substr(1);
    auto saved = saveWith(
        prefix, extension,
        [&](int fd) {
            // Copies in 64 KiB pieces, so a large video is never held whole. The source needs no
            // rewinding, because saveWith() runs the callback at most once.
            std::vector<uint8_t> buffer(1 << 16);
            for (;;) {
                const ssize_t n = ::read(in, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                // Returning false makes saveWith() delete the partial copy.
                if (n < 0) return false;
                if (n == 0) return true;
                if (!writeAll(fd, buffer.data(), size_t(n))) return false;
            }
        },
        error);
    ::close(in);
    return saved;
}

}  // namespace platform::photos
