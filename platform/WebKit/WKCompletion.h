#pragma once
// Completion and decision handlers the web view hands its delegates. Each
// must run exactly once: a second call is reported as an assertion failure
// and does nothing, and a handler dropped without being called answers its
// default, so the page waiting on it never hangs.
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include "Core/NSAssertionHandler.h"

namespace platform::webkit {

template <class... Args>
std::function<void(Args...)> callOnce(std::function<void(Args...)> fn, const char* what,
                                      std::tuple<Args...> fallback) {
    struct State {
        std::function<void(Args...)> fn;
        std::tuple<Args...> fallback;
        bool called = false;
        ~State() {
            if (!called && fn) std::apply(fn, std::move(fallback));
        }
    };
    // Built in place: State has no move constructor (its destructor answers).
    auto state = std::make_shared<State>();
    state->fn = std::move(fn);
    state->fallback = std::move(fallback);
    return [state, what](Args... args) {
        if (state->called) {
            NSAssertionHandler::current().handleFailure(what, __FILE__, __LINE__,
                                                        "completion handler called more than once");
            return;
        }
        state->called = true;
        auto fn = std::move(state->fn);
        state->fn = nullptr;
        if (fn) fn(std::forward<Args>(args)...);
    };
}

}  // namespace platform::webkit
