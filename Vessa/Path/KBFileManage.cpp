/*
 * Creates media folders and reads, measures, moves and hashes files. Folder and size calls go
 * through Path and the move through NSFileManager, while the head read and the hash share
 * ReadOnlyFile and loop over its read until they have enough bytes or reach the end. The manager
 * has no fields, so no call depends on an earlier one.
 */
#include "Vessa/Path/KBFileManage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "CommonCrypto/CommonDigest.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Path/Path.h"
#include "Vessa/Path/VSADigest.h"

namespace {

constexpr size_t kDefaultChunk = 8192;

// Owns one descriptor for the object's lifetime, so every early return in the callers closes the
// file. An empty path is never passed to open and leaves fd_ at -1; callers test isOpen before
// they read.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const std::string& path)
        : fd_(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor number twice, by which time it might belong to
    // another file.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    // Bytes read (0 at the end), or -1 on a read error.
    ssize_t read(void* buffer, size_t size) {
        for (;;) {
            ssize_t n = ::read(fd_, buffer, size);
            // A signal that arrives before any byte is read gives -1 with EINTR; retrying keeps
            // that from looking like a failed read. The count may be smaller than asked, so
            // callers loop.
            if (n >= 0 || errno != EINTR) return n;
        }
    }

  private:
    int fd_;
};

std::optional<std::string> mediaFolder(const char* name) {
    std::string path = stringByAppendingPathComponent(Path::library(), name);
    if (!Path::mkdir(path)) return std::nullopt;
    return path;
}

}  // namespace

KBFileManage& KBFileManage::sharedManager() {
    static KBFileManage manager;
    return manager;
}

std::optional<std::string> KBFileManage::Video() {
    return mediaFolder("KBVideo");
}
std::optional<std::string> KBFileManage::image() {
    return mediaFolder("KBimage");
}
std::optional<std::string> KBFileManage::audio() {
    return mediaFolder("KBaudio");
}

uint64_t KBFileManage::fileSizeAtPath(const std::string& path) {
    // The clamp comes before the cast, since a negative size would turn into a huge unsigned
    // number.
    return static_cast<uint64_t>(std::max<int64_t>(0, Path::fileSize(path)));
}

std::optional<NSData> KBFileManage::readDataFromFile(const std::string& path, uint64_t length) {
    ReadOnlyFile file(path);
    if (!file.isOpen()) return std::nullopt;
    // The log line shows the file's first 10 bytes, also when fewer are asked for.
    constexpr uint64_t kLoggedHead = 10;
    // With length 4, up to 10 bytes are read and logged, and the result is cut back to 4 at the
    // end. With length 20000, full reads take 8192, 8192 and 3616 bytes.
    const uint64_t wanted = std::max(length, kLoggedHead);
    std::vector<uint8_t> bytes;
    uint8_t chunk[kDefaultChunk];
    while (bytes.size() < wanted) {
        // The loop condition keeps this subtraction from wrapping below zero.
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, wanted - bytes.size()));
        ssize_t n = file.read(chunk, want);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    NSData head(bytes.data(), std::min<size_t>(kLoggedHead, bytes.size()));
    auto text = vsa_utf8String(head);
    LOG_INFO("the data is :%s", text ? text->c_str() : "(null)");
    if (bytes.size() > length) bytes.resize(static_cast<size_t>(length));
    return NSData(std::move(bytes));
}

bool KBFileManage::copyItemPath(const std::string& destination, const std::string& source) {
    const auto& files = NSFileManager::defaultManager();
    if (!files->copyItemAtPath(source, destination)) return false;
    // The move already succeeded as a copy; a source left behind costs space only.
    if (!files->removeItemAtPath(source))
        LOG_WARNING("moved %s but could not remove it", source.c_str());
    return true;
}

std::optional<std::string> KBFileManage::getFileMD5WithPath(const std::string& path) {
    return FileMD5HashCreateWithPath(path, kDefaultChunk);
}

std::optional<std::string> FileMD5HashCreateWithPath(const std::string& path, size_t chunkSize) {
    // A path that names a folder (trailing slash) is not a file.
    if (path.empty() || path.back() == '/') return std::nullopt;
    ReadOnlyFile file(path);
    if (!file.isOpen()) return std::nullopt;
    // Must precede the buffer: with an empty one, read would return 0 at once and the result would
    // be the MD5 of no data.
    if (chunkSize == 0) chunkSize = kDefaultChunk;

    CC_MD5_CTX context;
    if (!CC_MD5_Init(&context)) return std::nullopt;
    std::vector<unsigned char> buffer(chunkSize);  // never more than one chunk in memory
    for (;;) {
        ssize_t n = file.read(buffer.data(), buffer.size());
        // Gives up on the whole digest, so a hash of only part of the file is never returned.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        CC_MD5_Update(&context, buffer.data(), static_cast<size_t>(n));
    }
    unsigned char md[CC_MD5_DIGEST_LENGTH];
    if (!CC_MD5_Final(md, &context)) return std::nullopt;
    return stringFromBytes(md, sizeof md);
}
