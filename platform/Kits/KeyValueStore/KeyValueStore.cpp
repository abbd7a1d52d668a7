/*
 * Keeps values in memory and in one file each, both guarded by a recursive mutex in the state. A
 * read tries memory, then decodes the file and caches the result; a write encodes, replaces the
 * file and only then updates memory. Writes, removals and clearing also advance a counter that
 * generation() reports. The public class sets up the state once and leaves most operations to the
 * form templates, which reach it from the caller's thread or the queue.
 */
#include "Kits/KeyValueStore/KeyValueStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Kits/KeyValueStore/KVEnvelope.h"
#include "Kits/KeyValueStore/KVFiles.h"
#include "Kits/KeyValueStore/KVStoreFormsImpl.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSCache.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"

namespace kits {

namespace {

using detail::isEntryName;
using detail::readFile;

// entryFiles() matches this prefix too, so temporary files left by an interrupted write go when
// the store is emptied.
constexpr const char* kTempPrefix = ".kv-tmp-";

bool writeEntry(const std::string& path, const std::vector<uint8_t>& bytes) {
    return detail::writeFileAtomically(path, bytes, kTempPrefix);
}

}  // namespace

struct detail::KeyValueStoreState {
    std::string name;
    std::string folder;
    dispatch_queue_t queue;
    NSCache<std::string, KVObject> memory;
    // Memory and disk change together under this lock, so a reader never
    // puts a value into memory that a writer has just replaced.
    // Recursive: a progress closure called under it may use the store.
    std::recursive_mutex mutex;
    // Change counts (see KeyValueStore::generation), under `mutex`.
    std::unordered_map<std::string, uint64_t> changes;
    uint64_t lastChange = 0;
    uint64_t clearedAt = 0;

    // Call with the mutex held. One count serves the whole store, so two keys never get the same
    // number.
    void changed(const std::string& key) { changes[key] = ++lastChange; }

    uint64_t generation(const std::string& key) {
        std::lock_guard lock(mutex);
        const auto it = changes.find(key);
        // The later of the key's own change and the last clearing wins. Write a (1), write b (2),
        // empty the store (3): both keys now answer 3, without a pass over the map. Writing a
        // again gives it 4.
        return std::max(it == changes.end() ? 0 : it->second, clearedAt);
    }

    std::string fileFor(const std::string& key) const { return detail::entryPath(folder, key); }

    // Does a full read, caching included, so a file that decodes to no value counts as absent.
    bool contains(const std::string& key) { return !get(key).empty(); }

    KVObject get(const std::string& key) {
        std::lock_guard lock(mutex);
        if (auto hit = memory.objectForKey(key)) return *hit;
        auto bytes = readFile(fileFor(key));
        if (!bytes) return {};
        auto value = detail::decodeEnvelope(*bytes, false);
        // An empty result is not cached, so the next read goes to the file again.
        if (!value.empty()) memory.setObject(value, key);
        return value;
    }

    void set(const KVObject& value, const std::string& key) {
        if (value.empty()) return remove(key);
        std::lock_guard lock(mutex);
        // Counted before the outcome is known, because a failed write changes the key as well: its
        // old value is dropped below.
        changed(key);
        auto bytes = detail::encodeEnvelope(value, false);
        if (!bytes || !detail::ensurePrivateFolder(folder) || !writeEntry(fileFor(key), *bytes)) {
            LOG_ERROR("key-value store '%s': a value could not be written", name.c_str());
            // Memory must not claim a value the disk does not hold.
            memory.removeObjectForKey(key);
            ::unlink(fileFor(key).c_str());
            return;
        }
        memory.setObject(value, key);
    }

    void remove(const std::string& key) {
        std::lock_guard lock(mutex);
        changed(key);
        memory.removeObjectForKey(key);
        ::unlink(fileFor(key).c_str());
    }

    std::vector<std::string> entryFiles() const {
        std::vector<std::string> files;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                std::string n = e->d_name;
                if (isEntryName(n) || n.starts_with(kTempPrefix))
                    files.push_back(stringByAppendingPathComponent(folder, n));
            }
            ::closedir(dir);
        }
        return files;
    }

    void removeAll() { removeAll(nullptr, nullptr); }
    void removeAll(const std::function<void(int, int)>& progress,
                   const std::function<void(bool)>& end) {
        // Held for the whole run, closures included, so other threads wait until the last entry is
        // handled and end has returned.
        std::lock_guard lock(mutex);
        clearedAt = ++lastChange;
        memory.removeAllObjects();
        const auto files = entryFiles();
        const int total = int(files.size());
        int removed = 0;
        bool error = false;
        for (auto& f : files) {
            // ENOENT means the file is already gone, which is the wanted result. Other failures
            // are remembered and the loop goes on, so removed counts entries handled, failed ones
            // included.
            if (::unlink(f.c_str()) != 0 && errno != ENOENT) error = true;
            ++removed;
            if (progress) progress(removed, total);
        }
        if (end) end(error);
    }
};

KeyValueStore::KeyValueStore(const std::string& name) {
    // Leaves state_ null, the condition the form templates test before doing anything.
    if (name.empty()) return;
    auto s = std::make_shared<detail::KeyValueStoreState>();
    s->name = name;
    s->folder = stringByAppendingPathComponent(
        NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).front(),
        name);
    s->queue = dispatch_queue_create(("kits.kvstore." + name).c_str(), DISPATCH_QUEUE_SERIAL);
    state_ = std::move(s);
}

KeyValueStore::~KeyValueStore() = default;

uint64_t KeyValueStore::generation(const std::string& key) const {
    return state_ ? state_->generation(key) : 0;
}

const std::string& KeyValueStore::name() const {
    static const std::string none;
    return state_ ? state_->name : none;
}

void KeyValueStore::removeAllObjects(std::function<void(int, int)> progress,
                                     std::function<void(bool)> end) {
    perform([s = state_, progress = std::move(progress), end = std::move(end)] {
        s->removeAll(progress, end);
    });
}

// The member bodies come from KVStoreFormsImpl.h and are generated here, where the state struct is
// complete.
template class detail::KVStoreForms<detail::KeyValueStoreState>;

}  // namespace kits
