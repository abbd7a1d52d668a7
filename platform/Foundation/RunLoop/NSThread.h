#pragma once
// The calling thread as an object: main-thread test, name, and the
// per-thread dictionary the date-formatter caches live in.
#include <any>
#include <string>
#include <unordered_map>

#include "Core/NSObject.h"

class NSThread : public NSObject {
    PF_CLASS(NSThread, NSObject)

  public:
    static bool isMainThread();
    // This thread's object, made on first use and kept until the thread ends.
    static Ref<NSThread> currentThread();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Only the owning thread touches its dictionary, as on the platform.
    std::unordered_map<std::string, std::any>& threadDictionary() { return dictionary_; }

  private:
    std::string name_;
    std::unordered_map<std::string, std::any> dictionary_;
};

namespace platform::detail {
// The calling thread's name, or "" when none was set (never creates the object).
std::string currentThreadName();
// Forgets the calling thread's object (name and dictionary); tests use it
// on the main thread between cases.
void resetCurrentThreadObject();
}  // namespace platform::detail
