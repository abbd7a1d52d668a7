/*
 * Keeps a per-object list of observation entries and calls their handlers around a change of a
 * key. A change is bracketed: kvoWillChange reads the old value before the write and pushes it on
 * a pending stack, and kvoDidChange pops it after the write, reads the new value and delivers
 * both. The list and the stack live in the object's extras under one mutex; handlers and value
 * getters run with it released, on a copied list of shared entries. An entry's active flag,
 * cleared on removal or when its observer is found dead, stops later calls through such copies.
 */
#include "Core/KVO.h"

#include <algorithm>
#include <utility>

#include "Core/NSObject.h"
#include "Core/ObjectExtras.h"

using platform::detail::KVOEntry;

namespace {

// Compares control blocks, not lock() results, so an expired pointer still matches the observer it
// came from. An observer can thus be removed by a weak pointer to itself even during its own
// destruction.
bool sameOwner(const Weak<NSObject>& a, const Weak<NSObject>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// Calls each still-active entry whose observer is alive; entries whose
// observer died are deactivated. Returns true when any were.
bool deliver(NSObject& object, const std::vector<std::shared_ptr<KVOEntry>>& entries,
             const std::string& key, const std::function<KVOChange(const KVOEntry&)>& makeChange) {
    bool pruned = false;
    for (const auto& e : entries) {
        // The list is a copy, so an entry may have been removed since, for instance by a handler
        // called earlier in this loop.
        if (!e->active.load()) continue;
        // The strong reference keeps the observer alive until its handler returns.
        Ref<NSObject> observer = e->observer.lock();
        if (!observer) {
            e->active.store(false);
            pruned = true;
            continue;
        }
        KVOChange change = makeChange(*e);
        if (e->handler) e->handler(object, key, change);
    }
    return pruned;
}

}  // namespace

KVOToken::KVOToken(KVOToken&& other) noexcept
    : target_(std::move(other.target_)), id_(std::exchange(other.id_, 0)) {}

KVOToken& KVOToken::operator=(KVOToken&& other) noexcept {
    if (this != &other) {
        // End the observation held so far; its id is about to be overwritten, and this token could
        // no longer remove it.
        reset();
        target_ = std::move(other.target_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void KVOToken::reset() {
    // Id 0 marks a token that owns nothing: default-made, moved from or already reset.
    if (id_ == 0) return;
    if (Ref<NSObject> target = target_.lock()) target->removeObservation(id_);
    target_.reset();
    id_ = 0;
}

bool KVOToken::isActive() const {
    return id_ != 0 && !target_.expired();
}

KVOToken NSObject::addObserver(Weak<NSObject> observer, std::string key, KVOOptions options,
                               KVOHandler handler) {
    // A null observer is expired too: nothing to observe for.
    if (observer.expired() || !handler) return {};
    auto entry = std::make_shared<KVOEntry>();
    entry->observer = std::move(observer);
    entry->key = std::move(key);
    entry->options = options;
    entry->handler = std::move(handler);
    {
        auto& x = extras();
        std::lock_guard lock(x.mutex);
        entry->id = x.nextObservationId++;
        x.observers.push_back(entry);
    }
    // Made before the initial call, so if the handler throws there, the token's destructor takes
    // the entry out again.
    KVOToken token(weak_from_this(), entry->id);
    if (hasOption(options, KVOOptions::Initial)) {
        deliver(*this, {entry}, entry->key, [this](const KVOEntry& e) {
            KVOChange c;
            if (hasOption(e.options, KVOOptions::New)) c.newValue = valueForKey(e.key);
            return c;
        });
    }
    return token;
}

namespace {
// Moves the entries matching `pred` out of the list, deactivated. The caller
// destroys them after unlocking: a handler's captures may call back in.
template <class Pred>
std::vector<std::shared_ptr<KVOEntry>> takeEntries(platform::detail::ObjectExtras& x, Pred pred) {
    std::vector<std::shared_ptr<KVOEntry>> taken;
    std::vector<std::shared_ptr<KVOEntry>> kept;
    std::lock_guard lock(x.mutex);
    for (auto& e : x.observers) {
        if (pred(*e)) {
            // Clearing the flag also stops deliveries that already copied the list and have not
            // reached this entry.
            e->active.store(false);
            taken.push_back(std::move(e));
        } else {
            kept.push_back(std::move(e));
        }
    }
    x.observers = std::move(kept);
    return taken;
}
}  // namespace

void NSObject::removeObserver(const Weak<NSObject>& observer, const std::string& key) {
    // No extras means nothing was ever registered, so none are created just to search them.
    if (!extras_.load(std::memory_order_acquire)) return;
    takeEntries(extras(),
                [&](const KVOEntry& e) { return e.key == key && sameOwner(e.observer, observer); });
}

void NSObject::removeObservation(uint64_t id) {
    if (!extras_.load(std::memory_order_acquire)) return;
    takeEntries(extras(), [id](const KVOEntry& e) { return e.id == id; });
}

bool NSObject::hasObservers(const std::string& key) const {
    auto* x = extras_.load(std::memory_order_acquire);
    if (!x) return false;
    std::lock_guard lock(x->mutex);
    for (const auto& e : x->observers) {
        if (e->key == key) return true;
    }
    return false;
}

namespace {
std::vector<std::shared_ptr<KVOEntry>> entriesFor(platform::detail::ObjectExtras& x,
                                                  const std::string& key) {
    std::vector<std::shared_ptr<KVOEntry>> out;
    for (const auto& e : x.observers) {
        if (e->key == key) out.push_back(e);
    }
    return out;
}

void prune(platform::detail::ObjectExtras& x) {
    takeEntries(x, [](const KVOEntry& e) { return !e.active.load(); });
}

bool anyWants(const std::vector<std::shared_ptr<KVOEntry>>& entries, KVOOptions flag) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const auto& e) { return hasOption(e->options, flag); });
}
}  // namespace

void NSObject::willChangeValueForKey(const std::string& key) {
    kvoWillChange(key, [this, &key] { return valueForKey(key); });
}

void NSObject::didChangeValueForKey(const std::string& key) {
    kvoDidChange(key, [this, &key] { return valueForKey(key); });
}

void NSObject::kvoWillChange(const std::string& key, const std::function<std::any()>& current) {
    // Objects nobody observes pay nothing (no extras are created for them).
    if (!hasObservers(key)) return;
    auto& x = extras();
    std::vector<std::shared_ptr<KVOEntry>> entries;
    {
        std::lock_guard lock(x.mutex);
        entries = entriesFor(x, key);
    }
    std::any old;
    // Read once for all entries and outside the lock, since the getter may use this object's
    // extras itself.
    if (anyWants(entries, KVOOptions::Old)) old = current();
    {
        // Pushed even without observers wanting Old, so that the matching
        // didChange pops its own record and nesting stays paired.
        std::lock_guard lock(x.mutex);
        x.pendingOld.emplace_back(key, old);
    }
    if (!anyWants(entries, KVOOptions::Prior)) return;
    std::vector<std::shared_ptr<KVOEntry>> prior;
    for (const auto& e : entries) {
        if (hasOption(e->options, KVOOptions::Prior)) prior.push_back(e);
    }
    bool pruned = deliver(*this, prior, key, [&old](const KVOEntry& e) {
        KVOChange c;
        c.isPrior = true;
        if (hasOption(e.options, KVOOptions::Old)) c.oldValue = old;
        return c;
    });
    if (pruned) prune(x);
}

void NSObject::kvoDidChange(const std::string& key, const std::function<std::any()>& current) {
    if (!extras_.load(std::memory_order_acquire)) return;
    auto& x = extras();
    std::vector<std::shared_ptr<KVOEntry>> entries;
    std::any old;
    {
        std::lock_guard lock(x.mutex);
        entries = entriesFor(x, key);
        // The innermost open willChange of this key.
        for (auto it = x.pendingOld.rbegin(); it != x.pendingOld.rend(); ++it) {
            // Matching by key lets changes of different keys overlap. With key k going 1, 2, 3 in
            // nested changes the stack holds (k,1), (k,2): the inner didChange gets 2, the outer
            // 1.
            if (it->first == key) {
                old = std::move(it->second);
                // base() of a reverse iterator points one element past it, so stepping on by one
                // first yields the forward iterator of this very record.
                x.pendingOld.erase(std::next(it).base());
                break;
            }
        }
    }
    // Checked only after the pop, so a record does not stay behind when the last observer left
    // between the two calls.
    if (entries.empty()) return;
    std::any now;
    if (anyWants(entries, KVOOptions::New)) now = current();
    bool pruned = deliver(*this, entries, key, [&](const KVOEntry& e) {
        KVOChange c;
        if (hasOption(e.options, KVOOptions::Old)) c.oldValue = old;
        if (hasOption(e.options, KVOOptions::New)) c.newValue = now;
        return c;
    });
    if (pruned) prune(x);
}
