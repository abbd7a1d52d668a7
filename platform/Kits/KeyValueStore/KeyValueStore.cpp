#include "Kits/KeyValueStore/KeyValueStore.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Kits/KeyValueStore/KVFiles.h"
#include "Core/Archive.h"
#include "Core/BoundedJson.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSCache.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"

namespace kits {

namespace {

using detail::isEntryName;
using detail::makeDirectories;
using detail::md5Hex;
using detail::readFile;

constexpr const char* kTempPrefix = ".kv-tmp-";

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    return detail::writeFileAtomically(path, bytes, kTempPrefix);
}

// On disk a value is CBOR (byte-exact for any text) of {"json": value} or
// {"record": archive}.
std::optional<std::vector<uint8_t>> encode(const KVObject& value) {
    JsonValue envelope = JsonValue::object();
    if (value.isRecord())
        envelope["record"] = archive(*value.record());
    else
        envelope["json"] = value.json();
    try {
        return JsonValue::to_cbor(envelope);
    } catch (...) {  // never across the store's interface
        return std::nullopt;
    }
}

KVObject decode(const std::vector<uint8_t>& bytes) {
    // A file nested past the limit reads as no value, like any corrupt file.
    auto read = platform::parseCborBounded(bytes.data(), bytes.size());
    if (!read.value) return {};
    JsonValue& envelope = *read.value;
    if (!envelope.is_object() || envelope.size() != 1) return {};
    if (auto it = envelope.find("json"); it != envelope.end()) return KVObject(std::move(*it));
    if (auto it = envelope.find("record"); it != envelope.end()) {
        if (auto record = unarchive(*it)) return KVObject(std::move(record));
    }
    return {};
}

}  // namespace

struct KeyValueStore::State {
    std::string name;
    std::string folder;
    dispatch_queue_t queue;
    NSCache<std::string, KVObject> memory;
    // Memory and disk change together under this lock, so a reader never
    // puts a value into memory that a writer has just replaced.
    // Recursive: a progress closure called under it may use the store.
    std::recursive_mutex mutex;

    std::string fileFor(const std::string& key) const {
        return stringByAppendingPathComponent(folder, md5Hex(key));
    }

    bool ensureFolder() {
        if (!makeDirectories(folder, 0700)) return false;
        ::chmod(folder.c_str(), 0700);
        return true;
    }

    bool contains(const std::string& key) { return !get(key).empty(); }

    KVObject get(const std::string& key) {
        std::lock_guard lock(mutex);
        if (auto hit = memory.objectForKey(key)) return *hit;
        auto bytes = readFile(fileFor(key));
        if (!bytes) return {};
        auto value = decode(*bytes);
        if (!value.empty()) memory.setObject(value, key);
        return value;
    }

    void set(const KVObject& value, const std::string& key) {
        if (value.empty()) return remove(key);
        std::lock_guard lock(mutex);
        auto bytes = encode(value);
        if (!bytes || !ensureFolder() || !writeFileAtomically(fileFor(key), *bytes)) {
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

    void removeAll(const std::function<void(int, int)>& progress,
                   const std::function<void(bool)>& end) {
        std::lock_guard lock(mutex);
        memory.removeAllObjects();
        const auto files = entryFiles();
        const int total = int(files.size());
        int removed = 0;
        bool error = false;
        for (auto& f : files) {
            if (::unlink(f.c_str()) != 0 && errno != ENOENT) error = true;
            ++removed;
            if (progress) progress(removed, total);
        }
        if (end) end(error);
    }
};

KeyValueStore::KeyValueStore(const std::string& name) {
    if (name.empty()) return;
    auto s = std::make_shared<State>();
    s->name = name;
    s->folder = stringByAppendingPathComponent(
        NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).front(),
        name);
    s->queue = dispatch_queue_create(("kits.kvstore." + name).c_str(), DISPATCH_QUEUE_SERIAL);
    state_ = std::move(s);
}

KeyValueStore::~KeyValueStore() = default;

const std::string& KeyValueStore::name() const {
    static const std::string none;
    return state_ ? state_->name : none;
}

const std::string& KeyValueStore::path() const {
    static const std::string none;
    return state_ ? state_->folder : none;
}

std::string KeyValueStore::filePathForKey(const std::string& key) const {
    return state_ ? state_->fileFor(key) : std::string();
}

bool KeyValueStore::containsObjectForKey(const std::string& key) const {
    return state_ && state_->contains(key);
}

KVObject KeyValueStore::objectForKey(const std::string& key) const {
    return state_ ? state_->get(key) : KVObject();
}

void KeyValueStore::setObject(const KVObject& value, const std::string& key) {
    if (state_) state_->set(value, key);
}

void KeyValueStore::removeObjectForKey(const std::string& key) {
    if (state_) state_->remove(key);
}

void KeyValueStore::removeAllObjects() {
    if (state_) state_->removeAll(nullptr, nullptr);
}

void KeyValueStore::containsObjectForKey(const std::string& key,
                                         std::function<void(const std::string&, bool)> block) {
    perform([s = state_, key, block = std::move(block)] {
        const bool found = s->contains(key);
        if (block) block(key, found);
    });
}

void KeyValueStore::objectForKey(const std::string& key,
                                 std::function<void(const std::string&, KVObject)> block) {
    perform([s = state_, key, block = std::move(block)] {
        auto value = s->get(key);
        if (block) block(key, std::move(value));
    });
}

void KeyValueStore::setObject(const KVObject& value, const std::string& key,
                              std::function<void()> block) {
    perform([s = state_, value, key, block = std::move(block)] {
        s->set(value, key);
        if (block) block();
    });
}

void KeyValueStore::removeObjectForKey(const std::string& key,
                                       std::function<void(const std::string&)> block) {
    perform([s = state_, key, block = std::move(block)] {
        s->remove(key);
        if (block) block(key);
    });
}

void KeyValueStore::removeAllObjects(std::function<void()> block) {
    perform([s = state_, block = std::move(block)] {
        s->removeAll(nullptr, nullptr);
        if (block) block();
    });
}

void KeyValueStore::removeAllObjects(std::function<void(int, int)> progress,
                                     std::function<void(bool)> end) {
    perform([s = state_, progress = std::move(progress), end = std::move(end)] {
        s->removeAll(progress, end);
    });
}

void KeyValueStore::perform(std::function<void()> block) {
    if (!state_ || !block) return;
    dispatch_async(state_->queue, std::move(block));
}

}  // namespace kits
