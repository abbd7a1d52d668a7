#pragma once
// Typed access to associated values. A key is a static object whose address
// is the key, as with objc_setAssociatedObject:
//   static const AssociatedKey<std::string> kTitleKey;
//   kTitleKey.set(*view, "hello");
//   std::string t = kTitleKey.get(*view);
// For T = Ref<U> (U an NSObject subclass) the value is stored as a
// Ref<NSObject>, so Assign keeps it weakly and Copy stores its copy().
#include <any>
#include <memory>
#include <optional>
#include <type_traits>

#include "Core/NSObject.h"

namespace platform::detail {
template <class T>
struct IsObjectRef : std::false_type {};
template <class U>
struct IsObjectRef<std::shared_ptr<U>> : std::is_base_of<NSObject, U> {};
}  // namespace platform::detail

template <class T>
class AssociatedKey {
  public:
    explicit constexpr AssociatedKey(AssocPolicy policy = AssocPolicy::Strong) : policy_(policy) {}
    AssociatedKey(const AssociatedKey&) = delete;
    AssociatedKey& operator=(const AssociatedKey&) = delete;

    const void* key() const { return this; }
    AssocPolicy policy() const { return policy_; }

    void set(NSObject& owner, T value) const {
        if constexpr (platform::detail::IsObjectRef<T>::value) {
            owner.setAssociated(key(), std::any(Ref<NSObject>(std::move(value))), policy_);
        } else {
            owner.setAssociated(key(), std::any(std::move(value)), policy_);
        }
    }

    // The value, or nullopt when none is set (or an Assign object has died).
    std::optional<T> find(const NSObject& owner) const {
        std::any v = owner.associated(key());
        if (!v.has_value()) return std::nullopt;
        if constexpr (platform::detail::IsObjectRef<T>::value) {
            auto* obj = std::any_cast<Ref<NSObject>>(&v);
            if (!obj) return std::nullopt;
            auto typed = std::dynamic_pointer_cast<typename T::element_type>(*obj);
            if (!typed) return std::nullopt;
            return typed;
        } else {
            auto* typed = std::any_cast<T>(&v);
            if (!typed) return std::nullopt;
            return std::move(*typed);
        }
    }

    // The value, or T{} (nil, empty, zero) when none is set.
    T get(const NSObject& owner) const { return find(owner).value_or(T{}); }

    void remove(NSObject& owner) const { owner.removeAssociated(key()); }

  private:
    AssocPolicy policy_;
};
