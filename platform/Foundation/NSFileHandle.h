#pragma once
// A reference object over an open file descriptor. Every operation reports
// failure through its return value (false, an empty NSData, an NSError),
// never by throwing; operations on a closed handle fail.
#include <cstdint>
#include <string>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"

class NSFileHandle : public NSObject {
    PF_CLASS(NSFileHandle, NSObject)
  public:
    // nullptr when the file cannot be opened; none of them creates the file.
    static Ref<NSFileHandle> fileHandleForReadingAtPath(const std::string& path);
    static Ref<NSFileHandle> fileHandleForWritingAtPath(const std::string& path);
    static Ref<NSFileHandle> fileHandleForUpdatingAtPath(const std::string& path);

    NSFileHandle() = default;
    explicit NSFileHandle(int fd) : fd_(fd) {}
    ~NSFileHandle() override;

    int fileDescriptor() const { return fd_; }
    bool isClosed() const { return fd_ < 0; }

    // The current offset; 0 for a closed handle.
    uint64_t offsetInFile() const;
    [[nodiscard]] bool seekToFileOffset(uint64_t offset);
    // Moves to the end and returns that offset; 0 for a closed handle.
    uint64_t seekToEndOfFile();

    // Up to `length` bytes from the current offset (fewer at the end).
    NSData readDataOfLength(size_t length);
    NSData readDataToEndOfFile();
    // Writes all of `data` at the current offset.
    [[nodiscard]] bool writeData(const NSData& data, NSError* error = nullptr);
    // Sets the file's length (shrinking or extending with zeros) and moves
    // the offset there, as the platform does.
    [[nodiscard]] bool truncateFileAtOffset(uint64_t offset);
    [[nodiscard]] bool synchronizeFile();
    // Idempotent; the destructor closes an open handle too.
    void closeFile();

  private:
    static Ref<NSFileHandle> open(const std::string& path, int flags);
    int fd_ = -1;
};
