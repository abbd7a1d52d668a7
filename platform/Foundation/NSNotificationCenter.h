#pragma once
// Notifications: synchronous delivery on the posting thread, in
// registration order. Observers are held through RAII tokens (block form)
// or weakly through their owner (handler form), so a dead screen never
// hears another notification.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"

// The object of a notification: nothing, a reference object (filters match it
// by identity) or a JSON value (some notifications post a dictionary as their
// object; filters never match those).
using NotificationObject = std::variant<std::monostate, Ref<NSObject>, JsonValue>;

struct NSNotification {
    std::string name;
    NotificationObject object;
    JsonValue userInfo;

    // The object as a reference object, or nullptr.
    Ref<NSObject> objectRef() const;
    // The object as JSON, or nullptr when it is not JSON.
    const JsonValue* objectJson() const;
};

using NotificationHandler = std::function<void(const NSNotification&)>;

namespace platform::detail {
class NotificationRegistry;
}

// Removes its observer when destroyed or reset. Move-only.
class NotificationToken {
  public:
    NotificationToken() = default;
    NotificationToken(std::weak_ptr<platform::detail::NotificationRegistry> registry, uint64_t id)
        : registry_(std::move(registry)), id_(id) {}
    NotificationToken(NotificationToken&& o) noexcept;
    NotificationToken& operator=(NotificationToken&& o) noexcept;
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;
    ~NotificationToken() { reset(); }

    // Removes the observer now (idempotent).
    void reset();
    bool active() const { return id_ != 0; }

  private:
    std::weak_ptr<platform::detail::NotificationRegistry> registry_;
    uint64_t id_ = 0;
};

class NSNotificationCenter : public NSObject {
    PF_CLASS(NSNotificationCenter, NSObject)
  public:
    static Ref<NSNotificationCenter> defaultCenter();

    NSNotificationCenter();

    // Calls `block` for notifications named `name` (empty: every name) whose
    // object is `object` (nullptr: any object). With a queue the block runs
    // there (asynchronously); with nullptr it runs on the posting thread
    // during the post. The observer lives as long as the token.
    [[nodiscard]] NotificationToken addObserverForName(const std::string& name,
                                                       const Ref<NSObject>& object,
                                                       const dispatch_queue_t& queue,
                                                       NotificationHandler block);
    // The selector form: `handler` runs while `observer` lives; the entry is
    // dropped once it has died. A null observer is ignored.
    void addObserver(const Weak<NSObject>& observer, const std::string& name,
                     const Ref<NSObject>& object, NotificationHandler handler);
    // Every entry of `observer`.
    void removeObserver(const NSObject* observer);
    // Entries of `observer` for `name` (empty: any) and `object` (nullptr: any).
    void removeObserver(const NSObject* observer, const std::string& name,
                        const Ref<NSObject>& object);

    void postNotificationName(const std::string& name, NotificationObject object = {},
                              JsonValue userInfo = nullptr);
    // `object` nil, written as nullptr.
    void postNotificationName(const std::string& name, std::nullptr_t,
                              JsonValue userInfo = nullptr) {
        postNotificationName(name, NotificationObject{}, std::move(userInfo));
    }
    void postNotification(const NSNotification& note);

    // Every observer gone (what the default centre does when its runtime ends).
    void removeAllObservers();

  private:
    std::shared_ptr<platform::detail::NotificationRegistry> registry_;
};
