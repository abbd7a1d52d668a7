#pragma once
// Media folders under the library folder, a file's size, the head of a
// file, moving a file by copy-then-delete, and a file's MD5 read in chunks
// so that files of any size can be hashed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/NSData.h"

class KBFileManage {
  public:
    static KBFileManage& sharedManager();

    // The media folder ("KBVideo", "KBimage", "KBaudio") under the library
    // folder, created with any missing parents on call; nothing when it
    // cannot be created.
    std::optional<std::string> Video();
    std::optional<std::string> image();
    std::optional<std::string> audio();

    // 0 when nothing is there or it cannot be read.
    uint64_t fileSizeAtPath(const std::string& path);
    // The first `length` bytes of the file, or the whole file when it is not
    // longer; nothing when it cannot be opened for reading. The file is only
    // ever opened read-only.
    [[nodiscard]] std::optional<NSData> readDataFromFile(const std::string& path, uint64_t length);
    // Copies `source` to `destination` (which must not exist), then deletes
    // the source; true when the copy succeeded.
    [[nodiscard]] bool copyItemPath(const std::string& destination, const std::string& source);
    // The MD5 of the file's content, read 8192 bytes at a time.
    std::optional<std::string> getFileMD5WithPath(const std::string& path);

  private:
    KBFileManage() = default;
};

// The MD5 of the file's content as 32 lower-case hexadecimal characters,
// reading at most `chunkSize` bytes at a time (0 stands for 8192). Nothing
// when the file cannot be opened or a read fails.
std::optional<std::string> FileMD5HashCreateWithPath(const std::string& path, size_t chunkSize);
