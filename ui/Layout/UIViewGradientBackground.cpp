/*
 * Finds the background by its tag on each call, so no reference to it is kept here.
 */
#include "ui/Layout/UIViewGradientBackground.h"

#include "Core/MainThreadChecker.h"
#include "Kits/ConstraintMaker/ConstraintMaker.h"
#include "ui/Layout/RXBackLayerView.h"

void addGradientLayerView(const Ref<UIView>& host) {
    if (PF_REQUIRE_MAIN("addGradientLayerView")) return;
    if (!host || host->viewWithTag(kGradientBackgroundTag)) return;
    auto background = alloc<RXBackLayerView>();
    background->init();
    background->setTag(kGradientBackgroundTag);
    host->insertSubviewAtIndex(background, 0);
    // Comes after the insertion, since constraints to the host need both views in one tree.
    kits::makeConstraints(background, [&](kits::ConstraintMaker& m) { m.edges.equalTo(host); });
    background->addGradientLayer();
}

void removeGradientLayerView(const Ref<UIView>& host) {
    if (PF_REQUIRE_MAIN("removeGradientLayerView")) return;
    if (!host) return;
    auto found = host->viewWithTag(kGradientBackgroundTag);
    if (!found) return;
    // A view of another class that carries the tag has no cycle to end and is just removed.
    if (auto background = std::dynamic_pointer_cast<RXBackLayerView>(found))
        background->removeGradientLayer();
    found->removeFromSuperview();
}
