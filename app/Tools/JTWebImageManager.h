#pragma once
// The app's one image cache: the images it was given and their encoded
// bytes, by key (a file key or an image URL). Memory always; on disk as
// well when asked, one private file per key in
// Library/Caches/"JTWebImageCache", named by the MD5 hex of the key so a
// key never becomes a path. Nothing here downloads.
//
// There is no decoded image type yet: the image argument is kept as given
// (any object, or null) beside the bytes, and readers get the bytes.
// Decoded images join when the image type exists.
//
// Safe from any thread. Nothing reports an error: a write that fails leaves
// the entry out, a missing or unreadable file reads as no bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"

class JTWebImageManager : public NSObject {
    PF_CLASS(JTWebImageManager, NSObject)
  public:
    using Bytes = std::vector<uint8_t>;

    // The one facade, made on first use.
    static Ref<JTWebImageManager> sharedManager();

    JTWebImageManager();
    ~JTWebImageManager() override;

    // Keeps `image` and `data` under `key` in memory, and the bytes on disk
    // too when `toDisk` is set. An empty key stores nothing.
    void storeImage(Ref<NSObject> image, const Bytes& data, const std::string& key, bool toDisk);
    // The bytes under `key`: memory first, then disk (a disk hit is kept in
    // memory again).
    std::optional<Bytes> getImageDataForKey(const std::string& key) const;
    // The image object kept in memory under `key`, if any. Bytes read back
    // from disk give no object until images can be decoded.
    Ref<NSObject> getImageForKey(const std::string& key) const;
    bool diskImageExistsForKey(const std::string& key) const;
    // Forgets `key` in memory and on disk.
    void removeImageForKey(const std::string& key);
    // Empties the memory part; the files stay.
    void clearCache();
    // Removes every cached file; returns when done.
    void clearDisk();
    // Removes every cached file on the disk part's own background queue,
    // then runs `completion` (may be empty) there. Returns at once.
    void clearDiskOnCompletion(std::function<void()> completion);

    // The cache folder of the current sandbox and the file of `key` in it.
    static std::string diskCachePath();
    static std::string diskPathForKey(const std::string& key);

  private:
    struct State;
    std::unique_ptr<State> state_;
};
