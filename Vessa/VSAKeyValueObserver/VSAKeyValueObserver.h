#pragma once
// Observes any number of key paths on any number of objects, one closure
// per key path, with the prior call: each change calls the closure twice,
// first with no new value, then with the new value.
//
// Observing a key path already observed replaces its closure and context
// and keeps one registration, so a change still calls the closure once per
// phase. The observer holds each observed object strongly until its last
// key path is removed.
#include <any>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "Core/NSObject.h"

class VSAKeyValueObserverMetadata;

using VSAKeyValueObserverExecutor =
    std::function<void(const Ref<VSAKeyValueObserverMetadata>& metadata, const std::any& newValue,
                       const KVOChange& change, void* context)>;

// The bookkeeping of one observed object.
class VSAKeyValueObserverMetadata : public NSObject {
    PF_CLASS(VSAKeyValueObserverMetadata, NSObject)

  public:
    struct Entry {
        VSAKeyValueObserverExecutor executor;
        void* context = nullptr;
        KVOToken token;
    };

    static Ref<VSAKeyValueObserverMetadata> metadataWithTarget(Ref<NSObject> target);

    const Ref<NSObject>& target() const { return target_; }
    void setTarget(Ref<NSObject> target) { target_ = std::move(target); }
    std::map<std::string, Entry>& keyPaths() { return keyPaths_; }

  private:
    Ref<NSObject> target_;
    std::map<std::string, Entry> keyPaths_;
};

class VSAKeyValueObserver : public NSObject {
    PF_CLASS(VSAKeyValueObserver, NSObject)

  public:
    static Ref<VSAKeyValueObserver> observer();
    VSAKeyValueObserver() = default;
    ~VSAKeyValueObserver() override;

    void observe(const Ref<NSObject>& target, const std::string& keyPath,
                 VSAKeyValueObserverExecutor executor);
    void observe(const Ref<NSObject>& target, const std::string& keyPath, void* context,
                 VSAKeyValueObserverExecutor executor);
    void removeObserverForTarget(const Ref<NSObject>& target, const std::string& keyPath);
    void removeAllObserversForTarget(const Ref<NSObject>& target);
    void removeAllObservers();

    // The record kept for `target`, or nullptr.
    Ref<VSAKeyValueObserverMetadata> metadataForTarget(const NSObject* target) const;
    size_t metadataCount() const;

    // "0x…": one record per object however often it is observed.
    static std::string targetKey(const NSObject* target);

  private:
    void observeValue(NSObject* object, const std::string& keyPath, const KVOChange& change);
    void clearRecord(VSAKeyValueObserverMetadata& record);

    mutable std::recursive_mutex mutex_;
    std::map<std::string, Ref<VSAKeyValueObserverMetadata>> metadatas_;
};
