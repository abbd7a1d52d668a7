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

#include "CommonCrypto/CommonDigest.h"
#include "Core/Archive.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSCache.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"

namespace kits {

namespace {

constexpr const char* kTempPrefix = ".kv-tmp-";

std::string md5Hex(const std::string& text) {
    unsigned char digest[CC_MD5_DIGEST_LENGTH];
    CC_MD5(text.data(), text.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

bool isEntryName(const std::string& name) {
    if (name.size() != 32) return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// mkdir -p; the store's own folder is made private.
bool makeDirectories(const std::string& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto parent = stringByDeletingLastPathComponent(path);
    if (!parent.empty() && parent != path && !makeDirectories(parent, 0700)) return false;
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// The file's bytes, or nothing when it is missing, not a regular file or
// unreadable.
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) bytes.reserve(size_t(st.st_size));
    uint8_t buf[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return bytes;
}

// Writes a temporary file beside `path` and renames it over `path`, so a
// reader sees the old value or the new one, never a part.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    static std::atomic<uint64_t> counter{0};
    const auto dir = stringByDeletingLastPathComponent(path);
    const auto temp =
        stringByAppendingPathComponent(dir, std::string(kTempPrefix) + std::to_string(::getpid()) +
                                                "-" + std::to_string(counter.fetch_add(1)));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);  // whatever the umask
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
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
    JsonValue envelope;
    try {
        envelope = JsonValue::from_cbor(bytes, true, false);
    } catch (...) {
        return {};
    }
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
