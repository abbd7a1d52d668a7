#pragma once
// The video machinery's place on disk. The picker's hand-off file
// "tmp/videoTemp.mp4" under the home folder; one temporary file of its own
// per download in the same folder (owner-only, gone when the download ends
// or is cancelled), so a pick never corrupts a download and a download never
// destroys a picked video before its upload; the cache folder
// "Documents/videoCache" of finished videos named by the lower-case MD5 of
// their key + ".mp4", indexed key → path in the shared key-value cache; and
// the custom scheme "streaming" that routes a player's requests to the
// resource loader.
//
// Class methods only. None reports an error: file-system failures leave
// things as they were. Main thread, but for the picker's writes.
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSURL.h"

class DGVideoStrFileHandle {
  public:
    static constexpr const char* kScheme = "streaming";
    static constexpr const char* kSchemeDefaultsKey = "dgVideoSchemeKey";
    static constexpr const char* kTempFileName = "videoTemp.mp4";
    static constexpr const char* kCacheFolderName = "videoCache";

    // The address with its scheme replaced by "streaming"; the old scheme is
    // saved under "dgVideoSchemeKey" and the pair remembered, so that
    // originalUrl() gives exactly this address back. nullopt for text that
    // is no URL.
    static std::optional<NSURL> customSchemeStr(const std::string& urlString);
    // The address a streaming URL stands for: the one it was made from when
    // customSchemeStr() made it, else its scheme replaced by the saved one,
    // else by "http".
    static NSURL originalUrl(const NSURL& url);

    // The picker's hand-off file.
    static std::string tempFilePath();
    static void createTempFile();
    static void deleleTempFile();
    static void deleteTempFile() { deleleTempFile(); }
    static NSData readTempFileDataWithOffset(uint64_t offset, uint64_t length);
    // Appends; nothing when the file does not exist.
    static void writeTempFileData(const NSData& data);
    // Stores the hand-off file under `key` (see cacheFileAtPath).
    static void cacheTempFileData(const std::string& key);

    // A new, empty, owner-only file for one download beside the hand-off
    // file; its path, or "" when none could be made.
    static std::string createDownloadFile();
    static NSData readFileData(const std::string& path, uint64_t offset, uint64_t length);
    // Appends; false when nothing could be written (the file is gone).
    static bool appendFileData(const std::string& path, const NSData& data);
    static void removeFile(const std::string& path);

    // Copies `path` to a temporary name in the cache folder, renames it over
    // the key's cache file and then writes the cache entry. A failed copy
    // leaves the old file and writes no entry. True when stored.
    static bool cacheFileAtPath(const std::string& path, const std::string& key);

    static std::string cacheFolder();
    static bool myCacheFileIsExist(const std::string& key);
    static std::string getMyCacheFile(const std::string& key);
    static std::string changeStrToMd5(const std::string& text);
};
