/*
 * Wraps one file descriptor that the handle owns from opening until closeFile() or destruction.
 * Reads and writes loop over partial transfers and interrupted calls, and they share the
 * descriptor's offset, so each continues where the last one stopped. A value of -1 marks a closed
 * handle and is tested before each system call.
 */
#include "Foundation/NSFileHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

Ref<NSFileHandle> NSFileHandle::open(const std::string& path, int flags) {
    if (path.empty()) return nullptr;
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from leaking into programs started later.
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return alloc<NSFileHandle>(fd);
}

Ref<NSFileHandle> NSFileHandle::fileHandleForReadingAtPath(const std::string& path) {
    return open(path, O_RDONLY);
}
Ref<NSFileHandle> NSFileHandle::fileHandleForWritingAtPath(const std::string& path) {
    return open(path, O_WRONLY);
}
Ref<NSFileHandle> NSFileHandle::fileHandleForUpdatingAtPath(const std::string& path) {
    return open(path, O_RDWR);
}

NSFileHandle::~NSFileHandle() {
    closeFile();
}

uint64_t NSFileHandle::offsetInFile() const {
    if (fd_ < 0) return 0;
    // Moving by 0 only reports the position. It fails on a pipe, which then reads as 0.
    off_t off = ::lseek(fd_, 0, SEEK_CUR);
    return off < 0 ? 0 : static_cast<uint64_t>(off);
}

bool NSFileHandle::seekToFileOffset(uint64_t offset) {
    if (fd_ < 0) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

uint64_t NSFileHandle::seekToEndOfFile() {
    if (fd_ < 0) return 0;
    off_t off = ::lseek(fd_, 0, SEEK_END);
    return off < 0 ? 0 : static_cast<uint64_t>(off);
}

NSData NSFileHandle::readDataOfLength(size_t length) {
    NSData out;
    if (fd_ < 0) return out;
    auto& bytes = out.vector();
    uint8_t buf[65536];
    while (bytes.size() < length) {
        // For 100000 bytes this asks for 65536 first and then, if that came in full, 34464.
        size_t want = std::min(sizeof buf, length - bytes.size());
        ssize_t n = ::read(fd_, buf, want);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop; the bytes gathered so far are returned.
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return out;
}

NSData NSFileHandle::readDataToEndOfFile() {
    // The largest size_t serves as "no limit", so the loop runs until the end of the file or an
    // error.
    return readDataOfLength(static_cast<size_t>(-1));
}

bool NSFileHandle::writeData(const NSData& data, NSError* error) {
    if (fd_ < 0) {
        setError(error, NSError::make(NSCocoaErrorDomain, 512, "The file handle is closed"));
        return false;
    }
    const uint8_t* p = data.bytes();
    size_t left = data.length();
    // write() may take only part of the data, so the rest is sent again from p. Empty data
    // succeeds without a call.
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            setError(error, NSError::make(NSCocoaErrorDomain, 512,
                                          std::string("Write failed: ") + std::strerror(errno)));
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool NSFileHandle::truncateFileAtOffset(uint64_t offset) {
    if (fd_ < 0) return false;
    if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0) return false;
    // ftruncate leaves the offset alone, so it is moved separately.
    return seekToFileOffset(offset);
}

bool NSFileHandle::synchronizeFile() {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

void NSFileHandle::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close do nothing; otherwise it could close a descriptor the system has
        // since given to another file.
        fd_ = -1;
    }
}
