#pragma once
// The root of every reference object. Objects live on the heap and are held
// by Ref<T> (strong) and Weak<T> (weak); `alloc<T>()` is the one way to make
// one. Each class declares its ClassInfo with PF_CLASS so that class names,
// class-by-name creation and isKindOfClass work as the design expects.
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using Weak = std::weak_ptr<T>;

// A selector name, kept only where the system stores one as data (the
// optional-selector sets). Spelled as in Objective-C:
// "tableView:commitEditingStyle:forRowAtIndexPath:".
using Sel = std::string_view;

class NSObject;

// Identity of one class: its exact name, its superclass, a factory (empty
// for abstract classes or classes without a default initialiser) and the
// optional selectors it answers. The selector set only grows.
class ClassInfo {
  public:
    using Factory = Ref<NSObject> (*)();

    ClassInfo(const char* name, const ClassInfo* superclass, Factory factory,
              std::initializer_list<Sel> responds);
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

  private:
    std::string name_;
    const ClassInfo* super_;
    Factory factory_;
    mutable std::mutex mutex_;
    mutable std::set<std::string, std::less<>> responds_;
};

namespace platform::detail {
template <class T>
ClassInfo::Factory factoryFor() {
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        return []() -> Ref<NSObject> { return std::make_shared<T>(); };
    } else {
        return nullptr;
    }
}
}  // namespace platform::detail

#define PF_RESPONDS(...) __VA_ARGS__

// Inside the class body: PF_CLASS(ZVChatRootView, UITableView) or
// PF_CLASS(ZVChatRootView, UITableView,
// PF_RESPONDS("tableView:commitEditingStyle:forRowAtIndexPath:")).
#define PF_CLASS(Self, Base, ...)                                                             \
  public:                                                                                     \
    static const ::ClassInfo& classInfo() {                                                   \
        static const ::ClassInfo info(#Self, &Base::classInfo(),                              \
                                      ::platform::detail::factoryFor<Self>(), {__VA_ARGS__}); \
        return info;                                                                          \
    }                                                                                         \
    const ::ClassInfo& objcClass() const override {                                           \
        return classInfo();                                                                   \
    }                                                                                         \
                                                                                              \
  private:

class NSObject : public std::enable_shared_from_this<NSObject> {
  public:
    NSObject() = default;
    virtual ~NSObject() = default;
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
};

// Makes an object of class T. Objects are never made on the stack: weak
// references to them (delegates, targets, observers) need the shared owner.
template <class T, class... Args>
Ref<T> alloc(Args&&... args) {
    static_assert(std::is_base_of_v<NSObject, T>, "alloc<T> makes NSObject subclasses");
    return std::make_shared<T>(std::forward<Args>(args)...);
}

template <class T, class U>
Ref<T> cast(const Ref<U>& obj) {
    return std::dynamic_pointer_cast<T>(obj);
}
template <class T, class U>
bool isKind(const Ref<U>& obj) {
    return obj && obj->isKindOfClass(T::classInfo());
}

// A weak reference to `self` typed as its own class.
template <class T>
Weak<T> weakFrom(T* self) {
    return std::static_pointer_cast<T>(self->shared_from_this());
}

// The class registry behind NSClassFromString. Registration is explicit
// (each module's registerClasses()), never by static initialisers, because
// static libraries drop unreferenced objects.
void registerClass(const ClassInfo& cls);
#define PF_REGISTER_CLASS(Self) ::registerClass(Self::classInfo())
const ClassInfo* NSClassFromString(std::string_view name);
std::string NSStringFromClass(const ClassInfo& cls);
