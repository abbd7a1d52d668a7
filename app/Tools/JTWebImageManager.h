#pragma once
// The app's one image cache: the images it was given and their encoded
// bytes, by key (a file key or an image URL). Memory always; on disk as
// well when asked, one private file per key in
// Library/Caches/"JTWebImageCache", named by the MD5 hex of the key so a
// key never becomes a path. Nothing here downloads.
//
// It is a view of the remote image loader's cache (ImageCache of
// Kits/RemoteImage, namespace "JTWebImageCache"): the shared facade installs
// its cache as the shared loader's, so images loaded by URL and the app's
// own keys live in one cache.
//
// Memory keeps the decoded image beside its bytes; an entry known only by
// its bytes (read back from disk, or stored without an image) is decoded on
// the first getImageForKey.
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

class UIImage;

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
    void storeImage(Ref<const UIImage> image, const Bytes& data, const std::string& key,
                    bool toDisk);
    // The bytes under `key`: memory first, then disk (a disk hit is kept in
    // memory again).
    std::optional<Bytes> getImageDataForKey(const std::string& key) const;
    // The image under `key`: from memory, else decoded from the stored bytes
    // (memory, then disk) and kept in memory; null when there is none or the
    // bytes are not an image.
    Ref<const UIImage> getImageForKey(const std::string& key) const;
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
