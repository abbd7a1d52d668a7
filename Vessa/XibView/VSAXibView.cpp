/*
 * Swaps a placeholder for the view built from its class's nib, moving the frame, resizing settings
 * and held constraints across. Where no replacement can be had, the placeholder itself is
 * returned, so the caller gets a view either way.
 */
#include "Vessa/XibView/VSAXibView.h"

#include "Core/MainThreadChecker.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UINib.h"

Ref<UIView> VSAXibView::awakeAfterUsingCoder() {
    const auto self = std::static_pointer_cast<UIView>(shared_from_this());
    if (tag() != kPlaceholderTag) return self;
    if (PF_REQUIRE_MAIN("VSAXibView.awakeAfterUsingCoder")) return self;

    const std::string name(objcClass().name());
    Ref<UIView> loaded;
    if (auto nib = UINib::nibWithNibName(name)) {
        const auto objects = nib->instantiateWithOwner(nullptr);
        if (!objects.empty()) loaded = std::dynamic_pointer_cast<UIView>(objects.front());
    }
    // Reached when the nib is missing or empty, or when its first object is not a view; later
    // objects are not tried.
    if (!loaded) {
        LOG_WARNING("can not load view from %s", name.c_str());
        return self;
    }

    loaded->setFrame(frame());
    loaded->setAutoresizingMask(autoresizingMask());
    loaded->setTranslatesAutoresizingMaskIntoConstraints(
        translatesAutoresizingMaskIntoConstraints());
    // A copy: the list is the placeholder's own.
    const auto held = constraints();
    for (const auto& c : held) {
        auto first = c->firstItem();
        auto second = c->secondItem();
        // A constraint names its items for life, so it is rebuilt with the placeholder exchanged
        // on either side. A fixed width has no second item and passes null through.
        if (first == self) first = loaded;
        if (second == self) second = loaded;
        if (!first) continue;
        auto copy = NSLayoutConstraint::constraintWithItem(
            first, c->firstAttribute(), c->relation(), second, c->secondAttribute(),
            c->multiplier(), c->constant());
        if (!copy) continue;
        copy->setPriority(c->priority());
        loaded->addConstraint(copy);
    }
    return loaded;
}
