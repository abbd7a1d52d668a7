#pragma once
// File operations on the sandbox. Failures are reported through the NSError
// out-parameter and the return value, never by exceptions.
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"

// Attribute keys and values, spelled as on the platform.
inline constexpr const char* NSFileSize = "NSFileSize";
inline constexpr const char* NSFileType = "NSFileType";
inline constexpr const char* NSFileModificationDate =
    "NSFileModificationDate";  // seconds since 1970
inline constexpr const char* NSFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";
inline constexpr const char* NSFileSystemSize = "NSFileSystemSize";
inline constexpr const char* NSFileSystemFreeSize = "NSFileSystemFreeSize";
inline constexpr const char* NSFileProtectionKey = "NSFileProtectionKey";
inline constexpr const char* NSFileProtectionNone = "NSFileProtectionNone";

// Walks the items below a folder (relative paths, parents before children,
// names sorted), one per nextObject().
class NSDirectoryEnumerator : public NSObject {
    PF_CLASS(NSDirectoryEnumerator, NSObject)
  public:
    NSDirectoryEnumerator() = default;
    explicit NSDirectoryEnumerator(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    // The next relative path, or empty when done.
    std::optional<std::string> nextObject();
    std::vector<std::string> allObjects();

  private:
    std::vector<std::string> paths_;
    size_t next_ = 0;
};

class NSFileManager : public NSObject {
    PF_CLASS(NSFileManager, NSObject)
  public:
    static const Ref<NSFileManager>& defaultManager();

    // Follows symbolic links, as the platform does.
    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;

    // Without intermediate directories the parent must exist and the path must
    // not (516 when it does); with them an existing folder is success.
    // Attributes are accepted and ignored.
    [[nodiscard]] bool createDirectoryAtPath(const std::string& path,
                                             bool withIntermediateDirectories,
                                             const JsonValue& attributes = nullptr,
                                             NSError* error = nullptr) const;
    // Writes the file atomically, replacing an existing one. Attributes
    // (NSFileProtectionKey …) are accepted and ignored.
    [[nodiscard]] bool createFileAtPath(const std::string& path, const NSData& contents,
                                        const JsonValue& attributes = nullptr) const;
    // Removes a file or a whole folder. A missing item is error 4.
    [[nodiscard]] bool removeItemAtPath(const std::string& path, NSError* error = nullptr) const;
    // Copies a file or a folder tree. An existing destination is error 516
    // (NSFileWriteFileExistsError), a missing source error 4.
    [[nodiscard]] bool copyItemAtPath(const std::string& src, const std::string& dst,
                                      NSError* error = nullptr) const;
    // Same errors as copyItemAtPath.
    [[nodiscard]] bool moveItemAtPath(const std::string& src, const std::string& dst,
                                      NSError* error = nullptr) const;

    // Names in a folder (sorted), without "." and "..".
    [[nodiscard]] std::vector<std::string> contentsOfDirectoryAtPath(
        const std::string& path, NSError* error = nullptr) const;
    // Every item below a folder, as relative paths (sorted, parents first).
    std::vector<std::string> subpathsAtPath(const std::string& path) const;
    // nullptr when `path` is not a folder.
    Ref<NSDirectoryEnumerator> enumeratorAtPath(const std::string& path) const;

    // {NSFileSize, NSFileType, NSFileModificationDate, NSFilePosixPermissions}
    // of the item itself (a link is not followed); null with error 4 when missing.
    [[nodiscard]] JsonValue attributesOfItemAtPath(const std::string& path,
                                                   NSError* error = nullptr) const;
    // {NSFileSystemSize, NSFileSystemFreeSize} in bytes; null on failure.
    [[nodiscard]] JsonValue attributesOfFileSystemForPath(const std::string& path,
                                                          NSError* error = nullptr) const;
};
