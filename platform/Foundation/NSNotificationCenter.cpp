/*
 * Routes posted notifications to registered handlers. Both registration forms build a shared entry
 * and put it in the centre's registry, whose mutex guards the list. A post asks the registry for a
 * snapshot of matching entries, then works through it with the mutex released, so a handler may
 * add or remove observers or post again without deadlock. Since snapshots and queued blocks can
 * hold an entry after it has left the list, its atomic flag is what carries a removal to them.
 * Tokens refer to the registry weakly and erase their entry by id.
 */
#include "Foundation/NSNotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "Core/Runtime.h"

namespace platform::detail {

// One registration. `removed` is set under the registry's lock and read
// before each call, so an entry removed during a post is not called after.
struct NotificationEntry {
    // Set by add(); 0 is never issued, so a token can use it for "nothing registered".
    uint64_t id = 0;
    std::string name;  // empty: every name
    // Tells "no filter" apart from "the filter object died": the weak reference is expired in both
    // cases, but only the second makes the entry dead.
    bool filtersObject = false;
    Weak<NSObject> object;  // the identity filter
    // Only compared, never dereferenced, as the object may be gone.
    const NSObject* objectPtr = nullptr;
    bool hasOwner = false;  // selector form
    Weak<NSObject> owner;
    const NSObject* ownerPtr = nullptr;
    dispatch_queue_t queue;
    NotificationHandler handler;
    // Atomic because posts and queued blocks read it without the registry's lock.
    std::atomic<bool> removed{false};
};

class NotificationRegistry {
  public:
    uint64_t add(std::shared_ptr<NotificationEntry> e) {
        std::lock_guard lock(mutex_);
        // Incremented first, so ids start at 1. They are never reused, so a stale token cannot hit
        // a newer entry.
        e->id = ++lastId_;
        entries_.push_back(std::move(e));
        // Read while the lock is still held; `e` has been moved from by now.
        return lastId_;
    }

    template <class Pred>
    void removeIf(Pred pred) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const std::shared_ptr<NotificationEntry>& e) {
            if (!pred(*e)) return false;
            // Flagged as well as erased: a post in progress may hold this entry in its snapshot.
            e->removed = true;
            return true;
        });
    }

    void removeId(uint64_t id) {
        removeIf([id](const NotificationEntry& e) { return e.id == id; });
    }

    // The entries that match `note` now, in registration order; entries
    // whose owner or filter object died are dropped on the way.
    std::vector<std::shared_ptr<NotificationEntry>> matching(const NSNotification& note) {
        const NSObject* obj = nullptr;
        // Stays nullptr for an empty or JSON object, so entries with an object filter cannot match
        // such a notification.
        if (auto* r = std::get_if<Ref<NSObject>>(&note.object)) obj = r->get();
        std::vector<std::shared_ptr<NotificationEntry>> out;
        std::lock_guard lock(mutex_);
        // Must come before the pointer comparison below: a new object can occupy a dead one's
        // address, and a stale objectPtr would then match it.
        std::erase_if(entries_, [](const std::shared_ptr<NotificationEntry>& e) {
            bool dead =
                (e->hasOwner && e->owner.expired()) || (e->filtersObject && e->object.expired());
            if (dead) e->removed = true;
            return dead;
        });
        for (const auto& e : entries_) {
            if (!e->name.empty() && e->name != note.name) continue;
            if (e->filtersObject && e->objectPtr != obj) continue;
            // Shares the entry instead of copying it, so a later removal shows through `removed`.
            out.push_back(e);
        }
        return out;
    }

  private:
    std::mutex mutex_;
    uint64_t lastId_ = 0;
    std::vector<std::shared_ptr<NotificationEntry>> entries_;
};

}  // namespace platform::detail

using platform::detail::NotificationEntry;
using platform::detail::NotificationRegistry;

Ref<NSObject> NSNotification::objectRef() const {
    auto* r = std::get_if<Ref<NSObject>>(&object);
    return r ? *r : nullptr;
}

const JsonValue* NSNotification::objectJson() const {
    return std::get_if<JsonValue>(&object);
}

NotificationToken::NotificationToken(NotificationToken&& o) noexcept
    : registry_(std::move(o.registry_)), id_(o.id_) {
    // The moved-from token's destructor would otherwise remove the observer that now belongs to
    // this one.
    o.id_ = 0;
}

NotificationToken& NotificationToken::operator=(NotificationToken&& o) noexcept {
    if (this != &o) {
        // The observer held so far is removed before the new one is taken over.
        reset();
        registry_ = std::move(o.registry_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

void NotificationToken::reset() {
    if (id_ == 0) return;
    // The token may outlive its centre; the weak reference then yields nothing and only the
    // token's own state is cleared.
    if (auto r = registry_.lock()) r->removeId(id_);
    registry_.reset();
    id_ = 0;
}

namespace {
// Lives in a slot of the current runtime, so each runtime gets its own default centre, made on
// first use.
struct DefaultCenterState {
    std::mutex mutex;
    Ref<NSNotificationCenter> center;
    // The centre object may outlive its runtime (callers hold it); its
    // observers end with the runtime, so no block runs into the next one.
    ~DefaultCenterState() {
        if (center) center->removeAllObservers();
    }
};
}  // namespace

Ref<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
    auto& s = platform::Runtime::current().slot<DefaultCenterState>();
    std::lock_guard lock(s.mutex);
    if (!s.center) s.center = alloc<NSNotificationCenter>();
    return s.center;
}

NSNotificationCenter::NSNotificationCenter()
    : registry_(std::make_shared<NotificationRegistry>()) {}

NotificationToken NSNotificationCenter::addObserverForName(const std::string& name,
                                                           const Ref<NSObject>& object,
                                                           const dispatch_queue_t& queue,
                                                           NotificationHandler block) {
    // An empty handler registers nothing; the token returned is inactive.
    if (!block) return {};
    auto e = std::make_shared<NotificationEntry>();
    e->name = name;
    e->filtersObject = object != nullptr;
    e->object = object;
    e->objectPtr = object.get();
    e->queue = queue;
    e->handler = std::move(block);
    uint64_t id = registry_->add(std::move(e));
    return NotificationToken(registry_, id);
}

void NSNotificationCenter::addObserver(const Weak<NSObject>& observer, const std::string& name,
                                       const Ref<NSObject>& object, NotificationHandler handler) {
    // Held to the end of the call so the owner cannot die between the check and the registration.
    Ref<NSObject> owner = observer.lock();
    if (!owner || !handler) return;
    auto e = std::make_shared<NotificationEntry>();
    e->name = name;
    e->filtersObject = object != nullptr;
    e->object = object;
    e->objectPtr = object.get();
    e->hasOwner = true;
    e->owner = observer;
    e->ownerPtr = owner.get();
    e->handler = std::move(handler);
    registry_->add(std::move(e));
}

void NSNotificationCenter::removeObserver(const NSObject* observer) {
    if (!observer) return;
    // Block-form entries have no owner and are left to their tokens.
    registry_->removeIf(
        [observer](const NotificationEntry& e) { return e.hasOwner && e.ownerPtr == observer; });
}

void NSNotificationCenter::removeObserver(const NSObject* observer, const std::string& name,
                                          const Ref<NSObject>& object) {
    if (!observer) return;
    registry_->removeIf([&](const NotificationEntry& e) {
        // The wildcards work one way: an empty `name` removes entries of any name, but name "A"
        // leaves an entry registered for every name in place. Likewise, a given object does not
        // remove entries without an object filter.
        return e.hasOwner && e.ownerPtr == observer && (name.empty() || e.name == name) &&
               (!object || (e.filtersObject && e.objectPtr == object.get()));
    });
}

void NSNotificationCenter::postNotificationName(const std::string& name, NotificationObject object,
                                                JsonValue userInfo) {
    postNotification(NSNotification{name, std::move(object), std::move(userInfo)});
}

void NSNotificationCenter::postNotification(const NSNotification& note) {
    for (const auto& e : registry_->matching(note)) {
        // An earlier handler in this same post may have removed this entry after the snapshot was
        // taken.
        if (e->removed) continue;
        if (e->queue) {
            // The block keeps its own copy of the notification and a share of the entry, because
            // the post may have returned by the time it runs. The flag is read again there to
            // catch removals made while it was queued.
            dispatch_async(e->queue, [e, note] {
                if (!e->removed) e->handler(note);
            });
            continue;
        }
        if (e->hasOwner) {
            // Keep the owner alive for the call; skip it if it died meanwhile.
            Ref<NSObject> owner = e->owner.lock();
            if (!owner) continue;
            e->handler(note);
        } else {
            e->handler(note);
        }
    }
}

void NSNotificationCenter::removeAllObservers() {
    // Tokens keep their ids; resetting them later finds no entry to erase.
    registry_->removeIf([](const NotificationEntry&) { return true; });
}
