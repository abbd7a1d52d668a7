/*
 * Wires a full-screen pan to a navigation controller and keeps two flags per view controller.
 * installSwipeBack ties one driver to the navigation controller; the driver decides whether a pan
 * may begin and passes its moves on to followInteractivePopGesture. The bar flag is read at
 * installation and by the will-show observer, the pop flag when a pan wants to begin, so both
 * setters merely store a value.
 */
#include "Kits/SwipeBack/SwipeBack.h"

#include "Core/Associated.h"
#include "Core/MainThreadChecker.h"
#include "Kits/SwipeBack/SwipeBackDriver.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIView.h"

namespace {

// The association keeps the driver alive, while the driver points back weakly, so the two do not
// hold each other.
const AssociatedKey<Ref<SwipeBackDriver>> kDriverKey;
const AssociatedKey<bool> kPrefersBarHiddenKey;
const AssociatedKey<bool> kPopDisabledKey;

}  // namespace

void SwipeBackDriver::panned(UIPanGestureRecognizer* recognizer) {
    if (auto nav = navigationController.lock(); nav && recognizer)
        nav->followInteractivePopGesture(*recognizer);
}

std::optional<bool> SwipeBackDriver::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    const auto nav = navigationController.lock();
    if (!nav || !nav->canBeginInteractivePop()) return false;
    const auto top = nav->topViewController();
    if (!top || kits::interactivePopDisabled(*top)) return false;
    // Only x counts: a drag of (3, 40) may begin, while (0, 40) and (-3, 40) may not.
    auto* p = dynamic_cast<UIPanGestureRecognizer*>(&recognizer);
    // Only a move back (rightwards) pops; leftwards belongs to the content.
    return p && p->translationInView(nav->view()).x > 0;
}

namespace kits {

Ref<UIPanGestureRecognizer> installSwipeBack(const Ref<UINavigationController>& nav) {
    if (PF_REQUIRE_MAIN("kits.installSwipeBack")) return nullptr;
    if (!nav) return nullptr;
    // Without this return a second call would add another pan and another observer.
    if (auto existing = kDriverKey.get(*nav)) return existing->pan;

    auto driver = alloc<SwipeBackDriver>();
    driver->navigationController = nav;
    auto pan = alloc<UIPanGestureRecognizer>();
    pan->initWithTarget(driver, &SwipeBackDriver::panned);
    pan->setDelegate(Weak<UIGestureRecognizerDelegate>(driver));
    driver->pan = pan;
    kDriverKey.set(*nav, driver);

    // Left enabled, the edge pan would compete with the new one for the same pop.
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    nav->view()->addGestureRecognizer(pan);
    nav->addWillShowObserver(
        [](UINavigationController& n, const Ref<UIViewController>& controller, bool animated) {
            if (controller)
                n.setNavigationBarHidden(prefersNavigationBarHidden(*controller), animated);
        });
    // The controller showing already gets its bar now.
    if (auto shown = nav->shownViewController())
        nav->setNavigationBarHidden(prefersNavigationBarHidden(*shown), false);
    return pan;
}

Ref<UIPanGestureRecognizer> swipeBackGestureRecognizer(const UINavigationController& nav) {
    const auto driver = kDriverKey.get(nav);
    return driver ? driver->pan : nullptr;
}

bool prefersNavigationBarHidden(const UIViewController& controller) {
    return kPrefersBarHiddenKey.get(controller);
}

// A controller already on screen keeps its present bar until it is next about to appear.
void setPrefersNavigationBarHidden(UIViewController& controller, bool hidden) {
    kPrefersBarHiddenKey.set(controller, hidden);
}

bool interactivePopDisabled(const UIViewController& controller) {
    return kPopDisabledKey.get(controller);
}

void setInteractivePopDisabled(UIViewController& controller, bool disabled) {
    kPopDisabledKey.set(controller, disabled);
}

}  // namespace kits
