/*
 * Appends formatted lines to time-stamped files in one folder. No file is opened until a line
 * arrives; logMessage then opens one when none is open or the current one is too old. Opening a
 * file or changing the file limit prunes old ones, which relies on the names sorting by time.
 * Methods ending in Locked expect the caller to hold mutex_, which is not recursive.
 */
#include "Kits/Logging/FileLogger.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Clock.h"
#include "Foundation/NSPathUtilities.h"

namespace kits {

namespace {
constexpr const char* kPrefix = "phoneclient-";
constexpr const char* kSuffix = ".log";

// Names sort by their opening time: zero-padded milliseconds, then a
// sequence number for files opened in the same millisecond.
std::string fileName(double wallSeconds, int sequence) {
    char buf[64];
    // Times before 1970 count as 0. For 1.5 seconds and sequence 0 the name is
    // "phoneclient-000000000001500-0000.log".
    const auto ms = int64_t(std::llround(std::max(0.0, wallSeconds) * 1000.0));
    std::snprintf(buf, sizeof buf, "%s%015" PRId64 "-%04d%s", kPrefix, ms, sequence, kSuffix);
    return buf;
}

bool isLogFileName(const std::string& name) {
    const std::string prefix = kPrefix, suffix = kSuffix;
    // Files with other names are neither listed nor pruned. The strict size test asks for at least
    // one character between prefix and suffix.
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix);
}

// mkdir -p, each created folder private.
bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto parent = stringByDeletingLastPathComponent(path);
    // The parent is made first, by recursion; the comparison with path ends it where a path is its
    // own parent.
    if (!parent.empty() && parent != path && !makeDirectories(parent)) return false;
    // EEXIST counts as success because someone else may create the folder between the stat and
    // this call.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from done; a signal
        // interruption is simply retried.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}
}  // namespace

FileLogger::FileLogger()
    : FileLogger(stringByAppendingPathComponent(
          NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).front(),
          "Logs")) {}

FileLogger::FileLogger(std::string logsDirectory) : directory_(std::move(logsDirectory)) {}

FileLogger::~FileLogger() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

double FileLogger::rollingFrequency() const {
    std::lock_guard lock(mutex_);
    return rollingFrequency_;
}

void FileLogger::setRollingFrequency(double seconds) {
    std::lock_guard lock(mutex_);
    rollingFrequency_ = seconds;
}

size_t FileLogger::maximumNumberOfLogFiles() const {
    std::lock_guard lock(mutex_);
    return maximumFiles_;
}

void FileLogger::setMaximumNumberOfLogFiles(size_t count) {
    std::lock_guard lock(mutex_);
    maximumFiles_ = count;
    deleteOldFilesLocked();
}

std::vector<std::string> FileLogger::sortedLogFilePaths() const {
    std::vector<std::string> names;
    // Takes no lock, as it reads only the constant directory_. deleteOldFilesLocked depends on
    // this, since it calls here with mutex_ held. A folder that cannot be opened gives an empty
    // list.
    if (DIR* dir = ::opendir(directory_.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (isLogFileName(entry->d_name)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    // Sorting through reverse iterators leaves the names in descending order, so the newest comes
    // first.
    std::sort(names.rbegin(), names.rend());
    for (auto& n : names) n = stringByAppendingPathComponent(directory_, n);
    return names;
}

std::string FileLogger::currentLogFilePath() const {
    std::lock_guard lock(mutex_);
    return currentPath_;
}

void FileLogger::rollLogFile() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

void FileLogger::closeLocked() {
    if (fd_ >= 0) ::close(fd_);
    // currentPath_ keeps naming the closed file, so whether a file is open must be judged by fd_.
    fd_ = -1;
}

bool FileLogger::openNewFileLocked(double now) {
    closeLocked();
    if (!makeDirectories(directory_)) return false;
    // O_EXCL refuses an existing file, so each name already taken moves on to the next sequence
    // number. The bound of 10000 keeps the number within the four digits that the sort order
    // needs.
    for (int sequence = 0; sequence < 10000; ++sequence) {
        const auto path = stringByAppendingPathComponent(directory_, fileName(now, sequence));
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);  // whatever the umask
            // These fields must be set before pruning, which uses them to spare the new file.
            fd_ = fd;
            currentPath_ = path;
            openedAt_ = now;
            deleteOldFilesLocked();
            return true;
        }
        // Another sequence number would not cure any other error.
        if (errno != EEXIST) return false;
    }
    return false;
}

void FileLogger::deleteOldFilesLocked() {
    if (maximumFiles_ == 0) return;
    // The open file counts as one of the kept files.
    const bool open = fd_ >= 0;
    // With a maximum of 5 and a file open, the 4 newest others stay.
    const size_t others = open ? maximumFiles_ - 1 : maximumFiles_;
    size_t kept = 0;
    for (auto& p : sortedLogFilePaths()) {
        if (open && p == currentPath_) continue;
        if (kept < others) {
            ++kept;
            continue;
        }
        ::unlink(p.c_str());
    }
}

void FileLogger::logMessage(const LogMessage& message) {
    auto line = format(message);
    if (!line) return;
    line->push_back('\n');
    const double now = platform::clock().wallSeconds();
    std::lock_guard lock(mutex_);
    // A file opened at 1000 with a frequency of 86400 is replaced by the first line at 87400 or
    // later.
    const bool tooOld = rollingFrequency_ > 0 && now - openedAt_ >= rollingFrequency_;
    // If opening fails the line is dropped and fd_ stays -1, so the next line tries again.
    if ((fd_ < 0 || tooOld) && !openNewFileLocked(now)) return;
    writeAll(fd_, *line);
}

}  // namespace kits
