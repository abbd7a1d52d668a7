/*
 * Remembers, for each class, which selectors it has gained, and answers a lookup by walking from
 * the class up through its superclasses.
 */
#include "Vessa/VSATableViewProxy/VSAOptionalOperations.h"

#include <map>
#include <set>
#include <string>

#include "Core/Runtime.h"

namespace {

struct OptionalOperations {
    // Keyed by ClassInfo address; the transparent comparator lets count take a Sel as it is.
    std::map<const ClassInfo*, std::set<std::string, std::less<>>> byClass;
};

OptionalOperations& registry() {
    return platform::Runtime::current().slot<OptionalOperations>();
}

}  // namespace

namespace vsa {

void registerOptionalOperation(const ClassInfo& cls, Sel selector) {
    registry().byClass[&cls].emplace(selector);
}

bool answersOptionalOperation(const ClassInfo& cls, Sel selector) {
    const auto& byClass = registry().byClass;
    for (const ClassInfo* c = &cls; c; c = c->superclass()) {
        auto it = byClass.find(c);
        if (it != byClass.end() && it->second.count(selector)) return true;
    }
    return false;
}

}  // namespace vsa
