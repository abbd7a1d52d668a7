/*
 * Turns a byte vector into base64 text or a file and back. Reading and writing run system calls to
 * the end, and a failure becomes an NSError whose text joins the action, the path and the errno
 * message. Decoding has no error to hand out, so a failure shows only as an empty optional.
 */
#include "Foundation/NSData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Core/Base64.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/NSError.h"

namespace {
std::string describeErrno(const std::string& what, const std::string& path, int err) {
    return what + " \"" + path + "\": " + std::strerror(err);
}

}  // namespace

void NSData::appendBytes(const void* bytes, size_t length) {
    if (!bytes || length == 0) return;
    auto p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + length);
}

std::string NSData::base64EncodedString(NSDataBase64EncodingOptions options) const {
    std::string raw = platform::detail::base64Encode(bytes_);
    // 0 stands for a single unbroken line. When both length flags are set, 64 wins because it is
    // tested first.
    size_t lineLength = 0;
    if (options & NSDataBase64Encoding64CharacterLineLength)
        lineLength = 64;
    else if (options & NSDataBase64Encoding76CharacterLineLength)
        lineLength = 76;
    // Text that fits on one line gets no line end: 48 bytes encode to 64 characters and return
    // unchanged under the 64 option.
    if (lineLength == 0 || raw.size() <= lineLength) return raw;

    std::string eol;
    if (options & NSDataBase64EncodingEndLineWithCarriageReturn) eol += '\r';
    if (options & NSDataBase64EncodingEndLineWithLineFeed) eol += '\n';
    if (eol.empty()) eol = "\r\n";
    std::string out;
    // An upper bound: 60 bytes give 80 characters, so 80 + 80 / 64 * 2 = 82, exactly one "\r\n". A
    // length that is a multiple of the line reserves one end too many.
    out.reserve(raw.size() + raw.size() / lineLength * eol.size());
    for (size_t pos = 0; pos < raw.size(); pos += lineLength) {
        // Ends go between lines only, so the text never finishes with one.
        if (pos > 0) out += eol;
        out.append(raw, pos, lineLength);
    }
    return out;
}

std::optional<NSData> NSData::initWithBase64EncodedString(std::string_view text,
                                                          NSDataBase64DecodingOptions options) {
    auto bytes = platform::detail::base64Decode(
        text, (options & NSDataBase64DecodingIgnoreUnknownCharacters) != 0);
    if (!bytes) return std::nullopt;
    return NSData(std::move(*bytes));
}

std::optional<NSData> NSData::dataWithContentsOfFile(const std::string& path, NSError* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, since building the message may change errno.
        const int err = errno;
        setError(error,
                 NSError::make(NSCocoaErrorDomain,
                               err == ENOENT ? NSFileReadNoSuchFileError : NSFileReadUnknownError,
                               describeErrno("cannot open", path, err)));
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[64 * 1024];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r == 0) break;
        if (r < 0) {
            // A signal came before any byte was read, so the same read is tried again.
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            setError(error, NSError::make(NSCocoaErrorDomain, NSFileReadUnknownError,
                                          describeErrno("cannot read", path, err)));
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buf, buf + r);
    }
    ::close(fd);
    return NSData(std::move(bytes));
}

bool NSData::writeToFile(const std::string& path, bool atomically, NSError* error) const {
    // Returns false so that a failing branch can report and return in one statement.
    auto fail = [&](const char* what, const std::string& p, int err) {
        setError(error, NSError::make(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                      describeErrno(what, p, err)));
        return false;
    };
    if (!atomically) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return fail("cannot create", path, errno);
        const bool ok = platform::writeAll(fd, bytes_.data(), bytes_.size());
        // Saved before close, which may overwrite it; it has meaning only when writeAll failed.
        const int err = errno;
        // A failed close counts only after a good write, so the first error is the one reported.
        if (::close(fd) != 0 && ok) return fail("cannot write", path, errno);
        return ok ? true : fail("cannot write", path, err);
    }
    // Keep the mode of the file being replaced; a new file gets 0644.
    const int err = platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()),
        {.mode = std::nullopt});
    if (err != 0) return fail("cannot write", path, err);
    return true;
}
