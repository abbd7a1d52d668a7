#pragma once
// The root of every reference object. Objects live on the heap and are held
// by Ref<T> (strong) and Weak<T> (weak); `alloc<T>()` is the one way to make
// one. Every NSObject subclass is abstract on its own: alloc<T> makes a small
// final subclass of T that completes it, so an object on the stack, `new T`
// or `std::make_shared<T>` does not compile, and weakFrom(this) always finds
// the shared owner. Each class declares its ClassInfo with PF_CLASS so that
// class names, class-by-name creation and isKindOfClass work as the design
// expects; the subclass alloc<T> makes is invisible to them.
#include <any>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Core/KVO.h"

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using Weak = std::weak_ptr<T>;

// A selector name, kept only where the system stores one as data (the
// optional-selector sets). Spelled as in Objective-C:
// "tableView:commitEditingStyle:forRowAtIndexPath:".
using Sel = std::string_view;

class NSObject;
class ClassInfo;
struct FieldInfo;

// How an associated value is held (objc_setAssociatedObject's policies).
// Assign: weakly, for a Ref<NSObject>; Strong: the value; Copy: the value,
// or copy() of a Ref<NSObject>.
enum class AssocPolicy { Assign, Strong, Copy };

namespace platform::detail {
// The class's own reflected fields; see PF_FIELDS in Core/Reflection.h.
using FieldsFn = const std::vector<FieldInfo>& (*)();
struct ObjectExtras;
// The concrete class alloc<T> makes for T (below NSObject).
template <class T>
class Allocated;
}  // namespace platform::detail

// Identity of one class: its exact name, its superclass, a factory (empty
// for abstract classes or classes without a default initialiser) and the
// optional selectors it answers. The selector set only grows.
class ClassInfo {
  public:
    using Factory = Ref<NSObject> (*)();

    ClassInfo(const char* name, const ClassInfo* superclass, Factory factory,
              std::initializer_list<Sel> responds, platform::detail::FieldsFn fields = nullptr);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    std::string_view name() const { return name_; }
    const ClassInfo* superclass() const { return super_; }
    bool hasFactory() const { return factory_ != nullptr; }
    // A new instance of this class, or nullptr when it has no factory.
    Ref<NSObject> alloc() const { return factory_ ? factory_() : nullptr; }

    // True when this class or one of its superclasses answers `sel`.
    bool respondsTo(Sel sel) const;
    // Adds `sel` to this class only; subclasses see it, the base does not.
    void addRespondsTo(Sel sel) const;

    // True when `other` is this class or one of its superclasses.
    bool isSubclassOf(const ClassInfo& other) const;

    // This class's own fields in declaration order (PF_FIELDS); empty for a
    // class that declares none, even when its base declares some.
    // Core/Reflection.h has allFields() for the whole chain.
    const std::vector<FieldInfo>& fields() const;

  private:
    std::string name_;
    const ClassInfo* super_;
    Factory factory_;
    platform::detail::FieldsFn fields_;
    mutable std::mutex mutex_;
    mutable std::set<std::string, std::less<>> responds_;
};

namespace platform::detail {
// PF_FIELDS declares PfFieldsOwner; a class that declares no fields of its
// own sees its base's alias, so the owner check keeps the base's list from
// being reported as the derived class's own.
template <class T>
FieldsFn ownFieldsFn() {
    if constexpr (requires { typename T::PfFieldsOwner; }) {
        if constexpr (std::is_same_v<typename T::PfFieldsOwner, T>) return &T::pfOwnFields;
    }
    return nullptr;
}
}  // namespace platform::detail

#define PF_RESPONDS(...) __VA_ARGS__

// Inside the class body: PF_CLASS(ZVChatRootView, UITableView) or
// PF_CLASS(ZVChatRootView, UITableView,
// PF_RESPONDS("tableView:commitEditingStyle:forRowAtIndexPath:")).
#define PF_CLASS(Self, Base, ...)                                                            \
  public:                                                                                    \
    static const ::ClassInfo& classInfo() {                                                  \
        static const ::ClassInfo info(#Self, &Base::classInfo(),                             \
                                      ::platform::detail::factoryFor<Self>(), {__VA_ARGS__}, \
                                      ::platform::detail::ownFieldsFn<Self>());              \
        return info;                                                                         \
    }                                                                                        \
    const ::ClassInfo& objcClass() const override {                                          \
        return classInfo();                                                                  \
    }                                                                                        \
                                                                                             \
  private:

// Observable keys of NSObject itself: none. Each observable subclass lists
// its keys in a comment beside its setters.
class NSObject : public std::enable_shared_from_this<NSObject> {
  public:
    NSObject() = default;
    virtual ~NSObject();
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    static const ClassInfo& classInfo();
    virtual const ClassInfo& objcClass() const { return classInfo(); }

    bool isKindOfClass(const ClassInfo& cls) const { return objcClass().isSubclassOf(cls); }
    bool isMemberOfClass(const ClassInfo& cls) const { return &objcClass() == &cls; }
    bool respondsToSelector(Sel sel) const { return objcClass().respondsTo(sel); }

    // "<ClassName: 0x...>" unless a class says more.
    virtual std::string description() const;
    virtual size_t hash() const { return reinterpret_cast<size_t>(this); }
    virtual bool isEqual(const NSObject* other) const { return other == this; }

    // A copy of this object, or nullptr when the class is not copyable.
    // Record classes can answer with copyByFields(*this) (Core/Archive.h).
    virtual Ref<NSObject> copy() const { return nullptr; }

    // ---- Associated values (Core/Associated.cpp) ----
    // Strong and Copy keep the value until it is replaced, removed or this
    // object dies. Copy stores copy() of a Ref<NSObject>. Assign keeps a
    // Ref<NSObject> weakly: it reads as empty once that object has died.
    // Thread-safe. AssociatedKey<T> gives typed access.
    void setAssociated(const void* key, std::any value, AssocPolicy policy = AssocPolicy::Strong);
    // An object is stored as a Ref<NSObject> (and reads back as one), which
    // is what lets Assign hold it weakly. A std::any that already holds a
    // Ref<Derived> is an opaque value: pass the Ref itself instead.
    template <class T, std::enable_if_t<std::is_base_of_v<NSObject, T>, int> = 0>
    void setAssociated(const void* key, Ref<T> object, AssocPolicy policy = AssocPolicy::Strong) {
        setAssociated(key, std::any(Ref<NSObject>(std::move(object))), policy);
    }
    std::any associated(const void* key) const;
    void removeAssociated(const void* key);

    // ---- Key-value observing (Core/KVO.cpp) ----
    // Observes `key` until the token is destroyed or reset, the observer is
    // removed, or the observer's owner dies. A null observer registers
    // nothing. The handler runs synchronously on the writing thread, in
    // registration order, while the observer is kept alive. Concurrent
    // writes of one key pair their old values last-in, first-out.
    [[nodiscard]] KVOToken addObserver(Weak<NSObject> observer, std::string key, KVOOptions options,
                                       KVOHandler handler);
    // Removes every observation of `key` by `observer`.
    void removeObserver(const Weak<NSObject>& observer, const std::string& key);
    // Setters of observable properties bracket the store with these two;
    // old and new values come from valueForKey().
    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);
    // will/store/did in one call, taking old and new values from `member`
    // itself (the Initial option still asks valueForKey()).
    template <class T, class U>
    void kvoSet(const std::string& key, T& member, U&& value) {
        if (!hasObservers(key)) {
            member = std::forward<U>(value);
            return;
        }
        kvoWillChange(key, [&member] { return std::any(member); });
        member = std::forward<U>(value);
        kvoDidChange(key, [&member] { return std::any(member); });
    }
    // The current value of an observable key, for old/new/initial values of
    // changes announced with will/didChangeValueForKey. Empty by default.
    virtual std::any valueForKey(const std::string& key) const { return {}; }

  private:
    template <class>
    friend class platform::detail::Allocated;
    friend class KVOToken;

    // Left open here and completed only by alloc<T>'s subclass, which is the
    // one class that can name the key: every other class stays abstract.
    struct AllocKey {};
    virtual void pfAllocatedOnly(AllocKey) = 0;

    bool hasObservers(const std::string& key) const;
    void kvoWillChange(const std::string& key, const std::function<std::any()>& current);
    void kvoDidChange(const std::string& key, const std::function<std::any()>& current);
    void removeObservation(uint64_t id);
    platform::detail::ObjectExtras& extras() const;

    // Created on first use: most objects never carry associated values or
    // observers.
    mutable std::atomic<platform::detail::ObjectExtras*> extras_{nullptr};
};

namespace platform::detail {
// T made concrete. It takes T's constructors with their access, so alloc<T>
// can call exactly the constructors a caller of T could.
template <class T>
class Allocated final : public T {
  public:
    using T::T;

  private:
    void pfAllocatedOnly(NSObject::AllocKey) override {}
};

// True when alloc<T>(Args...) compiles.
template <class T, class... Args>
inline constexpr bool allocatable = std::is_constructible_v<Allocated<T>, Args...>;

template <class T>
ClassInfo::Factory factoryFor() {
    if constexpr (allocatable<T>) {
        return []() -> Ref<NSObject> { return std::make_shared<Allocated<T>>(); };
    } else {
        return nullptr;
    }
}
}  // namespace platform::detail

// Makes an object of class T. Objects are never made on the stack: weak
// references to them (delegates, targets, observers) need the shared owner.
template <class T, class... Args>
Ref<T> alloc(Args&&... args) {
    static_assert(std::is_base_of_v<NSObject, T>, "alloc<T> makes NSObject subclasses");
    return std::make_shared<platform::detail::Allocated<T>>(std::forward<Args>(args)...);
}

template <class T, class U>
Ref<T> cast(const Ref<U>& obj) {
    return std::dynamic_pointer_cast<T>(obj);
}
template <class T, class U>
bool isKind(const Ref<U>& obj) {
    return obj && obj->isKindOfClass(T::classInfo());
}

// A weak reference to `self` typed as its own class; empty while `self` is
// still being constructed (no owner holds it yet). Never throws.
template <class T>
Weak<T> weakFrom(T* self) {
    if (auto owner = self->weak_from_this().lock()) return std::static_pointer_cast<T>(owner);
    return {};
}

// The object `weak` points to, or `fallback` once it has died.
template <class T>
Ref<T> lockOr(const Weak<T>& weak, Ref<T> fallback) {
    if (auto strong = weak.lock()) return strong;
    return fallback;
}

// The class registry behind NSClassFromString. Registration is explicit
// (each module's registerClasses()), never by static initialisers, because
// static libraries drop unreferenced objects.
void registerClass(const ClassInfo& cls);
#define PF_REGISTER_CLASS(Self) ::registerClass(Self::classInfo())
const ClassInfo* NSClassFromString(std::string_view name);
std::string NSStringFromClass(const ClassInfo& cls);
