/*
 * Keeps each value in its own file and uses file modification times as the record of last use, so
 * counting and trimming scan the folder instead of keeping an index. A DiskStore holds a shared
 * state object with the folder, a mutex and a serial queue. Plain calls go straight to that state,
 * while closure calls capture it and go through perform. Both meet at the mutex, which serialises
 * work on this state but not on another store opened on the same folder.
 */
#include "Kits/KeyValueStore/DiskStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Kits/KeyValueStore/KVEnvelope.h"
#include "Kits/KeyValueStore/KVFiles.h"
#include "Kits/KeyValueStore/KVStoreFormsImpl.h"
#include "Core/Clock.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"

namespace kits {

namespace {

constexpr const char* kTempPrefix = ".ds-tmp-";

using detail::isEntryName;
using detail::readFile;

// Flooring keeps the nanoseconds from going negative for times before the epoch: -1.25 becomes -2
// seconds and 750000000 nanoseconds.
timespec timespecOf(double seconds) {
    timespec ts{};
    double whole = std::floor(seconds);
    ts.tv_sec = time_t(whole);
    ts.tv_nsec = long((seconds - whole) * 1e9);
    // The subtraction can round up to a full second: -1e-20 floors to -1 and leaves 1.0, giving
    // 1000000000, which is outside the valid nanosecond range.
    if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
    return ts;
}

double secondsOf(const timespec& ts) {
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Marks the entry as used now (access and modification time).
void touch(const std::string& path) {
    const timespec now = timespecOf(platform::clock().wallSeconds());
    const timespec times[2] = {now, now};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Stamped with the current time: the file's modification time is the
// entry's last use.
bool writeEntry(const std::string& path, const std::vector<uint8_t>& bytes) {
    return detail::writeFileAtomically(path, bytes, kTempPrefix,
                                       timespecOf(platform::clock().wallSeconds()));
}

struct Entry {
    std::string file;
    double lastUse = 0;
    int64_t size = 0;
};

}  // namespace

// The public operations lock the mutex themselves and it is not recursive, so one that hands over
// to another must do so before taking the lock.
struct detail::DiskStoreState {
    std::string folder;
    dispatch_queue_t queue;
    mutable std::mutex mutex;

    std::string fileFor(const std::string& key) const { return detail::entryPath(folder, key); }

    // A read is a use of the entry; asking whether it is there is not.
    KVObject get(const std::string& key, bool use = true) {
        // Held across read and touch, so a set or trim on this state cannot come between them.
        std::lock_guard lock(mutex);
        const auto file = fileFor(key);
        auto bytes = readFile(file);
        if (!bytes) return {};
        auto value = detail::decodeEnvelope(*bytes, true);
        // Only a value that decoded counts as used; a corrupt file keeps its old time and moves
        // towards the front of the trimming order.
        if (use && !value.empty()) touch(file);
        return value;
    }

    // Reads and decodes the whole file, so a corrupt entry answers false just as a missing one
    // does.
    bool contains(const std::string& key) { return !get(key, false).empty(); }

    void set(const KVObject& value, const std::string& key) {
        // Storing an empty value removes the entry. This comes before the lock because remove
        // takes the same mutex.
        if (value.empty()) return remove(key);
        std::lock_guard lock(mutex);
        auto bytes = detail::encodeEnvelope(value, true);
        // The checks run in order and stop at the first failure: encoding, then the folder, then
        // the write. Any of them leads to the unlink below.
        if (!bytes || !detail::ensurePrivateFolder(folder) || !writeEntry(fileFor(key), *bytes)) {
            LOG_ERROR("disk store: a value could not be written");
            // Never leave the previous value behind as if it were the new one.
            ::unlink(fileFor(key).c_str());
        }
    }

    void remove(const std::string& key) {
        std::lock_guard lock(mutex);
        ::unlink(fileFor(key).c_str());
    }

    // Entry files only (never a folder or a foreign file), least recently
    // used first.
    std::vector<Entry> entries() const {
        // Takes no lock, so callers must already hold the mutex. A folder that cannot be opened
        // gives an empty list.
        std::vector<Entry> out;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                std::string n = e->d_name;
                if (!isEntryName(n)) continue;
                Entry entry{stringByAppendingPathComponent(folder, n)};
                struct stat st {};
                // lstat does not follow links, so a symbolic link with an entry's name is skipped
                // rather than counted by its target.
                if (::lstat(entry.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                entry.lastUse = secondsOf(st.st_mtim);
                entry.size = int64_t(st.st_size);
                out.push_back(std::move(entry));
            }
            ::closedir(dir);
        }
        std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
            // Equal times fall back to the path, which keeps the order the same from one scan to
            // the next.
            return a.lastUse != b.lastUse ? a.lastUse < b.lastUse : a.file < b.file;
        });
        return out;
    }

    void removeAll() {
        std::lock_guard lock(mutex);
        for (auto& e : entries()) ::unlink(e.file.c_str());
        // Temporary files a crashed writer left behind.
        if (DIR* dir = ::opendir(folder.c_str())) {
            // Names are gathered first and unlinked after the folder is closed, so it does not
            // change while it is being read.
            std::vector<std::string> temps;
            while (dirent* e = ::readdir(dir)) {
                std::string n = e->d_name;
                if (n.starts_with(kTempPrefix))
                    temps.push_back(stringByAppendingPathComponent(folder, n));
            }
            ::closedir(dir);
            for (auto& t : temps) ::unlink(t.c_str());
        }
    }

    int64_t count() const {
        std::lock_guard lock(mutex);
        return int64_t(entries().size());
    }

    int64_t cost() const {
        std::lock_guard lock(mutex);
        int64_t total = 0;
        for (auto& e : entries()) total += e.size;
        return total;
    }

    void trimToCount(uint64_t limit) {
        if (limit == 0) return removeAll();
        std::lock_guard lock(mutex);
        auto all = entries();
        // With 5 entries and a limit of 3, the loop removes indexes 0 and 1 and stops at 5 - 2 =
        // 3. The limit is at least 1 here, so `i` stays within the list.
        for (size_t i = 0; uint64_t(all.size() - i) > limit; ++i) ::unlink(all[i].file.c_str());
    }

    void trimToCost(uint64_t limit) {
        if (limit == 0) return removeAll();
        std::lock_guard lock(mutex);
        auto all = entries();
        uint64_t total = 0;
        for (auto& e : all) total += uint64_t(e.size);
        // Sizes 40, 30 and 50 with a limit of 60 go from 120 to 80 to 50, so the two oldest go and
        // the newest stays.
        for (size_t i = 0; i < all.size() && total > limit; ++i) {
            ::unlink(all[i].file.c_str());
            total -= uint64_t(all[i].size);
        }
    }

    void trimToAge(double age) {
        if (!(age > 0)) return removeAll();  // NaN too
        std::lock_guard lock(mutex);
        const double oldest = platform::clock().wallSeconds() - age;
        for (auto& e : entries()) {
            // The list runs from oldest to newest, so the first entry recent enough ends the work.
            // One used exactly `age` seconds ago is kept.
            if (e.lastUse >= oldest) break;
            ::unlink(e.file.c_str());
        }
    }
};

DiskStore::DiskStore(const std::string& path) {
    // An empty path leaves `state_` null, which the plain forms below test for.
    if (path.empty()) return;
    auto s = std::make_shared<detail::DiskStoreState>();
    s->folder = path;
    s->queue = dispatch_queue_create("kits.diskstore", DISPATCH_QUEUE_SERIAL);
    state_ = std::move(s);
}

DiskStore::~DiskStore() = default;

int64_t DiskStore::totalCount() const {
    return state_ ? state_->count() : 0;
}

int64_t DiskStore::totalCost() const {
    return state_ ? state_->cost() : 0;
}

void DiskStore::trimToCount(uint64_t count) {
    if (state_) state_->trimToCount(count);
}

void DiskStore::trimToCost(uint64_t cost) {
    if (state_) state_->trimToCost(cost);
}

void DiskStore::trimToAge(double age) {
    if (state_) state_->trimToAge(age);
}

void DiskStore::totalCount(std::function<void(int64_t)> block) {
    // The captured state stays alive until the block has run, even if the store is destroyed
    // first. The block uses `s` unchecked, so it must not run for a store without state.
    perform([s = state_, block = std::move(block)] {
        const auto n = s->count();
        if (block) block(n);
    });
}

void DiskStore::totalCost(std::function<void(int64_t)> block) {
    perform([s = state_, block = std::move(block)] {
        const auto n = s->cost();
        if (block) block(n);
    });
}

void DiskStore::trimToCount(uint64_t count, std::function<void()> block) {
    perform([s = state_, count, block = std::move(block)] {
        s->trimToCount(count);
        if (block) block();
    });
}

void DiskStore::trimToCost(uint64_t cost, std::function<void()> block) {
    perform([s = state_, cost, block = std::move(block)] {
        s->trimToCost(cost);
        if (block) block();
    });
}

void DiskStore::trimToAge(double age, std::function<void()> block) {
    perform([s = state_, age, block = std::move(block)] {
        s->trimToAge(age);
        if (block) block();
    });
}

std::optional<NSData> DiskStore::extendedData(const KVObject& value) {
    if (!value.isRecord()) return std::nullopt;
    return detail::extendedDataOf(*value.record());
}

void DiskStore::setExtendedData(std::optional<NSData> data, const KVObject& value) {
    // The value is const, but the record it refers to is changed; nothing reaches the disk here.
    if (value.isRecord()) detail::setExtendedDataOf(*value.record(), std::move(data));
}

// Instantiated here because the shared forms need the complete DiskStoreState, which the header
// only declares.
template class detail::KVStoreForms<detail::DiskStoreState>;

}  // namespace kits
