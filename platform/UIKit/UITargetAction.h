#pragma once
// Target-action pairs for gesture recognisers and controls. The target is
// held weakly: a pair whose target died is skipped and dropped. The action
// is a member function; its bytes identify it, so removeTarget can match
// the pair that addTarget stored.
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "Core/NSObject.h"

namespace platform::detail {

struct TargetAction {
    Weak<NSObject> target;
    std::string actionKey;
    std::function<void(NSObject& target, NSObject& sender)> call;
};

// The bytes of a member pointer, so two pairs with the same action compare
// equal.
template <class M>
std::string actionKeyOf(M action) {
    std::string key(sizeof(M), '\0');
    std::memcpy(key.data(), &action, sizeof(M));
    return key;
}

// Wraps `action` of T, taking no argument or the sender as a pointer to any
// class the sender derives from.
template <class T, class Arg>
TargetAction makeTargetAction(const Ref<T>& target, void (T::*action)(Arg*)) {
    return {target, actionKeyOf(action), [action](NSObject& t, NSObject& sender) {
                (static_cast<T&>(t).*action)(dynamic_cast<Arg*>(&sender));
            }};
}
template <class T>
TargetAction makeTargetAction(const Ref<T>& target, void (T::*action)()) {
    return {target, actionKeyOf(action),
            [action](NSObject& t, NSObject&) { (static_cast<T&>(t).*action)(); }};
}

// Calls every pair whose target is alive, in the order added, and drops
// the pairs whose target died. Calls made during the loop see a copy, so an
// action may add or remove pairs.
inline void sendTargetActions(std::vector<TargetAction>& pairs, NSObject& sender) {
    std::erase_if(pairs, [](const TargetAction& p) { return p.target.expired(); });
    const auto copy = pairs;
    for (const auto& p : copy)
        if (auto t = p.target.lock()) p.call(*t, sender);
}

}  // namespace platform::detail
