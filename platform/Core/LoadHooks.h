#pragma once
// Work the original ran at class load (+load / +initialize) becomes load
// hooks: registered once, run by UIApplicationMain and by test fixtures.
//
//   PF_LOAD_HOOK("bar-item spacer", 10, [] { ... });   // at namespace scope
//   platform::addLoadHook("bar-item spacer", 10, [] { ... });
//
// PF_LOAD_HOOK registers from a static initialiser, which a static library
// drops when nothing else in its file is referenced; module code that must
// not depend on that calls addLoadHook from its registration function.
#include <functional>
#include <string>

namespace platform {

void addLoadHook(std::string name, int order, std::function<void()> fn);
// Runs every hook that has not run yet, by `order` and then registration
// order. Each hook runs once per process; a second call runs only hooks
// added since (usually none). Hooks added while hooks run, run in the
// same call.
void runLoadHooks();

namespace detail {
struct LoadHookRegistrar {
    LoadHookRegistrar(std::string name, int order, std::function<void()> fn) {
        addLoadHook(std::move(name), order, std::move(fn));
    }
};
}  // namespace detail

namespace testing {
// Marks every hook as not run, so the next runLoadHooks() runs them all again.
void resetLoadHooksForTest();
}  // namespace testing

}  // namespace platform

#define PF_LOAD_HOOK_CAT_I(a, b) a##b
#define PF_LOAD_HOOK_CAT(a, b) PF_LOAD_HOOK_CAT_I(a, b)
#define PF_LOAD_HOOK(name, order, fn)                                                           \
    static const ::platform::detail::LoadHookRegistrar PF_LOAD_HOOK_CAT(pfLoadHook_, __LINE__)( \
        name, order, fn)
