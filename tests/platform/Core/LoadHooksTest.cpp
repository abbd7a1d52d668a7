#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Core/LoadHooks.h"

namespace {

// Hooks live for the whole process, so they log into a process-wide list
// and each test looks only at its own prefix.
std::mutex g_mutex;
std::vector<std::string> g_log;

void note(std::string s) {
    std::lock_guard lock(g_mutex);
    g_log.push_back(std::move(s));
}

std::vector<std::string> logged(const std::string& prefix) {
    std::lock_guard lock(g_mutex);
    std::vector<std::string> out;
    for (const auto& s : g_log) {
        if (s.rfind(prefix, 0) == 0) out.push_back(s);
    }
    return out;
}

PF_LOAD_HOOK("static hook", 0, [] { note("static:ran"); });

TEST(LoadHooks, RunOnceInOrderThenRegistrationOrder) {
    platform::addLoadHook("c", 5, [] { note("order:c"); });
    platform::addLoadHook("a", 1, [] { note("order:a"); });
    platform::addLoadHook("d", 5, [] { note("order:d"); });
    platform::addLoadHook("b", 1, [] {
        note("order:b");
        // Added while hooks run: runs in this same call, after the others.
        platform::addLoadHook("late", -100, [] { note("order:late"); });
    });
    platform::addLoadHook("neg", -1, [] { note("order:neg"); });

    platform::runLoadHooks();
    const std::vector<std::string> once = {"order:neg", "order:a", "order:b",
                                           "order:c",   "order:d", "order:late"};
    EXPECT_EQ(logged("order:"), once);
    EXPECT_EQ(logged("static:"), std::vector<std::string>{"static:ran"})
        << "PF_LOAD_HOOK at namespace scope is registered";

    platform::runLoadHooks();
    EXPECT_EQ(logged("order:"), once) << "a second run does nothing";

    platform::addLoadHook("e", 0, [] { note("order:e"); });
    platform::runLoadHooks();
    auto withE = once;
    withE.push_back("order:e");
    EXPECT_EQ(logged("order:"), withE) << "a hook added later runs once, on the next run";

    platform::testing::resetLoadHooksForTest();
    platform::runLoadHooks();
    auto again = withE;
    for (const char* s :
         {"order:late", "order:neg", "order:e", "order:a", "order:b", "order:c", "order:d"}) {
        again.push_back(s);
    }
    // The second "b" adds another "late" hook, which then runs after the rest.
    again.push_back("order:late");
    EXPECT_EQ(logged("order:"), again);
    EXPECT_EQ(logged("static:").size(), 2u);
}

}  // namespace
