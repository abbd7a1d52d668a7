#include "UIKit/UINib.h"

#include <map>
#include <mutex>
#include <unordered_set>

#include "Foundation/NSLog.h"
#include "UIKit/UIView.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, UINib::Builder, std::less<>> builders;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: used until exit
    return *r;
}

// Appends `view` and its subtree, a view before its subviews.
void collectTree(const Ref<UIView>& view, std::vector<Ref<UIResponder>>& out,
                 std::unordered_set<const NSObject*>& seen) {
    if (!view || !seen.insert(view.get()).second) return;
    out.push_back(view);
    for (const Ref<UIView>& sub : view->subviews()) collectTree(sub, out, seen);
}

}  // namespace

void UINib::registerBuilder(const std::string& name, Builder builder) {
    if (name.empty() || !builder) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.builders[name] = std::move(builder);
}

Ref<UINib> UINib::nibWithNibName(const std::string& name, const Ref<NSBundle>& /*bundle*/) {
    Builder builder;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.builders.find(name);
        if (it == r.builders.end()) return nullptr;
        builder = it->second;
    }
    auto nib = alloc<UINib>();
    nib->name_ = name;
    nib->builder_ = std::move(builder);
    return nib;
}

UINib::TopLevelObjects UINib::instantiateWithOwner(const Ref<NSObject>& owner,
                                                   const JsonValue& /*options*/) {
    TopLevelObjects built = builder_(owner);
    TopLevelObjects objects;
    objects.reserve(built.size());
    for (auto& object : built)
        if (object) objects.push_back(std::move(object));

    // Everything to wake is listed before anyone wakes: views added by an
    // awakeFromNib did not come from the nib, and a view listed both on its
    // own and inside another top-level tree wakes once.
    std::vector<Ref<UIResponder>> toWake;
    std::unordered_set<const NSObject*> seen;
    for (const Ref<NSObject>& object : objects) {
        if (auto view = cast<UIView>(object)) {
            collectTree(view, toWake, seen);
        } else if (auto responder = cast<UIResponder>(object)) {
            if (seen.insert(responder.get()).second) toWake.push_back(responder);
        }
    }
    for (const Ref<UIResponder>& responder : toWake) responder->awakeFromNib();
    return objects;
}

UINib::TopLevelObjects loadNibNamed(const std::string& name, const Ref<NSObject>& owner,
                                    const JsonValue& options) {
    Ref<UINib> nib = UINib::nibWithNibName(name);
    if (!nib) {
        NSLog("loadNibNamed: no nib named \"%s\"", name.c_str());
        return {};
    }
    return nib->instantiateWithOwner(owner, options);
}
