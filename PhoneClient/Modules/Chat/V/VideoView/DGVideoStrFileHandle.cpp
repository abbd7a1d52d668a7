/*
 * Keeps video bytes on disk and translates between real and "streaming" addresses. Hand-off file
 * and downloads share the same primitives, readFileData(), appendFileData() and cacheFileAtPath(),
 * which differ only in the path they are given. A file has to be created before it can be written,
 * since appending does not create one: createTempFile() does this for the hand-off file,
 * createDownloadFile() for a download. Address pairs live in a table in memory behind a mutex,
 * with the last scheme in the user defaults as the fallback.
 */
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "Core/Runtime.h"
#include "Darwin/Random.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLComponents.h"
#include "Foundation/NSUserDefaults.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Path/VSADigest.h"

namespace {

namespace fs = std::filesystem;

// The streaming addresses this process made, each with the address it
// stands for.
struct StreamingAddresses {
    std::mutex mutex;
    std::map<std::string, NSURL> originals;
};

std::optional<NSURL> withScheme(const NSURL& url, const std::string& scheme) {
    auto components = NSURLComponents::componentsWithURL(url, false);
    if (!components.setScheme(scheme)) return std::nullopt;
    return components.URL();
}

std::string randomSuffix() {
    std::string s;
    // Twelve letters out of 26 give about 9.5e16 names, so two files in one folder hardly ever
    // meet.
    for (int i = 0; i < 12; ++i) s.push_back(char('a' + arc4random_uniform(26)));
    return s;
}

}  // namespace

std::optional<NSURL> DGVideoStrFileHandle::customSchemeStr(const std::string& urlString) {
    auto url = NSURL::URLWithString(urlString);
    if (!url || url->scheme().empty()) return std::nullopt;
    auto defaults = NSUserDefaults::standardUserDefaults();
    // There is one saved scheme for all addresses, so the latest call wins. It only matters for
    // addresses that the table does not know.
    defaults->setObject(JsonValue(url->scheme()), kSchemeDefaultsKey);
    (void)defaults->synchronize();
    auto streaming = withScheme(*url, kScheme);
    if (!streaming) return std::nullopt;
    auto& table = platform::Runtime::current().slot<StreamingAddresses>();
    std::lock_guard lock(table.mutex);
    // Two addresses that differ only in scheme, one http and one https, become the same streaming
    // address; the one converted last is then what originalUrl() returns for both.
    table.originals.insert_or_assign(streaming->absoluteString(), *url);
    return streaming;
}

NSURL DGVideoStrFileHandle::originalUrl(const NSURL& url) {
    {
        auto& table = platform::Runtime::current().slot<StreamingAddresses>();
        std::lock_guard lock(table.mutex);
        auto it = table.originals.find(url.absoluteString());
        if (it != table.originals.end()) return it->second;
    }
    // Reached for an address that is not in the table, for instance one made before the app was
    // restarted: the table is gone by then, the defaults are not.
    std::string scheme = NSUserDefaults::standardUserDefaults()->stringForKey(kSchemeDefaultsKey);
    if (scheme.empty()) scheme = "http";
    // If the scheme cannot be replaced, the address comes back unchanged.
    return withScheme(url, scheme).value_or(url);
}

std::string DGVideoStrFileHandle::tempFilePath() {
    return NSHomeDirectory() + "/tmp/" + kTempFileName;
}

// Call this before writeTempFileData(): it leaves an empty file, so the appended bytes do not
// follow those of an earlier pick.
void DGVideoStrFileHandle::createTempFile() {
    const auto& fm = NSFileManager::defaultManager();
    const std::string path = tempFilePath();
    if (fm->fileExistsAtPath(path)) (void)fm->removeItemAtPath(path);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    (void)fm->createFileAtPath(path, NSData());
}

void DGVideoStrFileHandle::deleleTempFile() {
    const auto& fm = NSFileManager::defaultManager();
    const std::string path = tempFilePath();
    if (fm->fileExistsAtPath(path)) (void)fm->removeItemAtPath(path);
}

NSData DGVideoStrFileHandle::readTempFileDataWithOffset(uint64_t offset, uint64_t length) {
    return readFileData(tempFilePath(), offset, length);
}

void DGVideoStrFileHandle::writeTempFileData(const NSData& data) {
    (void)appendFileData(tempFilePath(), data);
}

void DGVideoStrFileHandle::cacheTempFileData(const std::string& key) {
    (void)cacheFileAtPath(tempFilePath(), key);
}

std::string DGVideoStrFileHandle::createDownloadFile() {
    const fs::path folder = fs::path(tempFilePath()).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string path = (folder / ("videoDownload-" + randomSuffix() + ".part")).string();
        // O_EXCL makes the open fail if the name is taken, so a download never gets a file that
        // another one is writing. The loop then tries a new suffix, eight names at most.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        ::close(fd);
        return path;
    }
    // Callers can pass the empty path on: removeFile() ignores it and appendFileData() returns
    // false.
    return {};
}

NSData DGVideoStrFileHandle::readFileData(const std::string& path, uint64_t offset,
                                          uint64_t length) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    // A failed tellg() gives -1, which becomes size 0 and so an empty result.
    const auto size = uint64_t(std::max<std::streamoff>(in.tellg(), 0));
    if (offset >= size || length == 0) return {};
    // The check above keeps size - offset positive. In a file of 5000 bytes, offset 4500 with
    // length 1000 reads 500.
    const uint64_t n = std::min(length, size - offset);
    std::vector<uint8_t> bytes(n);
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(n));
    // Cuts the buffer to what was really read, so a file that shrank meanwhile does not yield
    // trailing zeros.
    bytes.resize(size_t(in.gcount()));
    return NSData(std::move(bytes));
}

bool DGVideoStrFileHandle::appendFileData(const std::string& path, const NSData& data) {
    // Appends only to a file that exists: a removed file stays removed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    // write() may take less than it was given: of 1000 bytes it may store 600, and the next round
    // sends the other 400.
    while (done < data.length()) {
        const ssize_t n = ::write(fd, data.bytes() + done, data.length() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    // false can also mean that part of the data was stored, so after a failure the file's end is
    // no longer known to the caller. Empty data on an existing file counts as success.
    return done == data.length();
}

// The error_code form does not throw, and a file that is already gone is no error, so removing
// twice is harmless.
void DGVideoStrFileHandle::removeFile(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(path, ec);
}

bool DGVideoStrFileHandle::cacheFileAtPath(const std::string& path, const std::string& key) {
    const auto& fm = NSFileManager::defaultManager();
    const std::string folder = cacheFolder();
    bool isDirectory = false;
    // A failure to create the folder is not checked here; it shows as a failed copy below.
    if (!fm->fileExistsAtPath(folder, &isDirectory) || !isDirectory)
        (void)fm->createDirectoryAtPath(folder, true);
    const std::string destination = getMyCacheFile(key);
    // A half-copied file never sits under the key's name.
    const std::string staging = folder + "/." + changeStrToMd5(key) + "-" + randomSuffix();
    std::error_code ec;
    fs::copy_file(path, staging, fs::copy_options::overwrite_existing, ec);
    // The sizes are compared as well, so a copy that came out short is dropped even when no error
    // was reported.
    if (ec || fs::file_size(staging, ec) != fs::file_size(path, ec)) {
        fs::remove(staging, ec);
        return false;
    }
    // Staging file and destination share a folder, so the rename stays on one file system and
    // replaces an older video in one step; a reader sees the old file or the new one.
    fs::rename(staging, destination, ec);
    if (ec) {
        fs::remove(staging, ec);
        return false;
    }
    // The entry comes last, so it is not written for a file that has yet to arrive.
    JTCache::sharedCache()->setObject(kits::KVObject(destination), key);
    return true;
}

std::string DGVideoStrFileHandle::cacheFolder() {
    auto documents =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (documents.empty()) return {};
    return documents.front() + "/" + kCacheFolderName;
}

// Asks the disk, not the key-value cache, so a leftover entry whose file was deleted counts as
// missing.
bool DGVideoStrFileHandle::myCacheFileIsExist(const std::string& key) {
    return NSFileManager::defaultManager()->fileExistsAtPath(getMyCacheFile(key));
}

std::string DGVideoStrFileHandle::getMyCacheFile(const std::string& key) {
    // The digest is 32 hex digits, so the name takes 36 characters and a terminator. Hashing also
    // keeps slashes and overlong keys out of the file name.
    char name[64];
    std::snprintf(name, sizeof name, "%s.mp4", changeStrToMd5(key).c_str());
    return cacheFolder() + "/" + name;
}

std::string DGVideoStrFileHandle::changeStrToMd5(const std::string& text) {
    return md5String(text);
}
