#pragma once
// Stands in for a weakly held target: a call made through the proxy reaches
// the target while it lives and is dropped once it is gone, giving the
// caller a zero or empty answer. Questions about identity (class, kind,
// equality, hash, description) get the target's answers.
//
//   auto proxy = VSAWeakProxy<Player>::proxy(player);
//   int n = proxy->call(&Player::trackCount);          // 0 once player is gone
//   proxy->call([](Player& p) { p.stop(); });
#include <functional>
#include <string>
#include <type_traits>

#include "Core/NSObject.h"

template <class T>
class VSAWeakProxy {
  public:
    static std::shared_ptr<VSAWeakProxy> proxy(const Ref<T>& target) {
        return std::make_shared<VSAWeakProxy>(target);
    }
    explicit VSAWeakProxy(const Ref<T>& target) : target_(target) {}

    Ref<T> target() const { return target_.lock(); }

    // Invokes `fn` (a callable or a member pointer) on the target, keeping it
    // alive for the call; R{} when the target is gone.
    template <class F, class... Args>
    auto call(F&& fn, Args&&... args) const {
        using R = std::invoke_result_t<F, T&, Args...>;
        auto strong = target_.lock();
        if constexpr (std::is_void_v<R>) {
            if (strong) std::invoke(std::forward<F>(fn), *strong, std::forward<Args>(args)...);
        } else {
            if (!strong) return R{};
            return std::invoke(std::forward<F>(fn), *strong, std::forward<Args>(args)...);
        }
    }

    bool isProxy() const { return true; }
    bool isKindOfClass(const ClassInfo& cls) const {
        auto t = target_.lock();
        return t && t->isKindOfClass(cls);
    }
    bool isMemberOfClass(const ClassInfo& cls) const {
        auto t = target_.lock();
        return t && t->isMemberOfClass(cls);
    }
    bool respondsToSelector(Sel sel) const {
        auto t = target_.lock();
        return t && t->respondsToSelector(sel);
    }
    // The target's class, or nullptr once it is gone.
    const ClassInfo* objcClass() const {
        auto t = target_.lock();
        return t ? &t->objcClass() : nullptr;
    }
    const ClassInfo* superclass() const {
        auto c = objcClass();
        return c ? c->superclass() : nullptr;
    }
    bool isEqual(const NSObject* other) const {
        auto t = target_.lock();
        return t && t->isEqual(other);
    }
    size_t hash() const {
        auto t = target_.lock();
        return t ? t->hash() : 0;
    }
    std::string description() const {
        auto t = target_.lock();
        return t ? t->description() : std::string();
    }
    std::string debugDescription() const { return description(); }

  private:
    Weak<T> target_;
};
