/*
 * Puts text messages and loading spinners over a view, keeping to one overlay per view. The
 * showMessage overloads fill in their defaults and meet in the longest one, which checks the input
 * and hands showText to the main thread; showText clears the view before adding its own overlay.
 * The loading calls end in showLoading, which reuses an overlay if there is one. Nothing is
 * remembered between calls: the overlays are looked up on the view each time.
 */
#include "Component/HUD/RXHUD.h"

#include "Core/MainThread.h"
#include "Core/Runtime.h"
#include "Foundation/NSParagraphStyle.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Overlay/Toast.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "ui/Category/UIViewTree.h"

namespace {

// Logs and carries on; the callers move the work to the main thread themselves.
void warnOffMain() {
    if (!platform::isMainThread()) LOG_WARNING("%s", RXHUD::kOffMainWarning);
}

Ref<UIView> keyWindow() {
    auto app = UIApplication::existingApplication();
    return app ? app->keyWindow() : nullptr;
}

// The controller's title, else its class name; the view's own description
// when it belongs to no controller.
std::string pageName(const Ref<UIView>& view) {
    // Feeds the warning in showText, so that a log line can be traced to a screen: a controller
    // titled "Chat" is logged as "Chat", an untitled one by its class name.
    if (auto vc = viewController(view)) {
        if (!vc->title().empty()) return vc->title();
        return std::string(vc->objcClass().name());
    }
    return view->description();
}

void showText(const std::string& text, double duration, bool block, Ref<UIView> view) {
    if (!view) {
        LOG_WARNING("%s", RXHUD::kNilViewWarning);
        // The key window is looked up at display time here, which also covers the overloads that
        // found none when they were called. If there is still none, the message is dropped.
        view = keyWindow();
        if (!view) return;
    }
    // The old overlays are hidden before the new one is added; the other way round, the new
    // overlay would be among those found and hidden.
    const size_t existing = RXHUD::hideAllHUDsForView(view, false);
    if (existing > 0)
        LOG_WARNING(
            "当前页面%s已经有%zu个HUD正在显示，请自行检查逻辑，同一个view不要同时显示多个HUD",
            pageName(view).c_str(), existing);
    auto hud = ProgressOverlay::showAddedTo(view, true);
    // An overlay that takes touches keeps them from the view beneath, so blocking the user means
    // switching interaction on.
    hud->setUserInteractionEnabled(block);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setMode(ProgressOverlayMode::Text);
    const CGPoint offset = hud->offset();
    // Subtracting moves the text up, since y grows downwards: an offset of 0 becomes -40.
    hud->setOffset(CGPointMake(offset.x, offset.y - RXHUD::kTextRaise));
    hud->bezelView()->setStyle(OverlayBackgroundStyle::SolidColor);
    hud->bezelView()->setColor(UIColor::blackColor().colorWithAlphaComponent(0.7));
    hud->bezelView()->layer()->setCornerRadius(7);
    hud->detailsLabel()->setAttributedText(RXHUD::attributesOfHODHint(text));
    hud->hide(true, duration);
}

Ref<ProgressOverlay> showLoading(const Ref<UIView>& view) {
    auto all = RXHUD::allHUDsForView(view);
    Ref<ProgressOverlay> hud;
    if (all.empty()) {
        hud = alloc<ProgressOverlay>();
        hud->initWithView(view);
    } else {
        // The last in the list is the front-most overlay, the one the user sees.
        hud = all.back();
    }
    hud->backgroundView()->setStyle(OverlayBackgroundStyle::SolidColor);
    hud->backgroundView()->setColor(UIColor::clearColor());
    hud->bezelView()->setStyle(OverlayBackgroundStyle::SolidColor);
    hud->bezelView()->setColor(UIColor::blackColor().colorWithAlphaComponent(0.5));
    hud->setBackgroundColor(UIColor::clearColor());
    hud->setClipsToBounds(false);
    hud->setMinSize(CGSizeMake(RXHUD::kLoadingMinSide, RXHUD::kLoadingMinSide));
    // For a reused overlay this does not add a second copy: adding a subview that is already there
    // moves it to the front.
    view->addSubview(hud);
    // Showing again would drop a hide the reused overlay has scheduled (a
    // text message's end); one that is up already stays as it is.
    if (!hud->isShowing()) hud->show(true);
    return hud;
}

}  // namespace

void RXHUD::showMessage(const std::optional<std::string>& text, double duration,
                        bool blockUserInteraction, const Ref<UIView>& view) {
    warnOffMain();
    if (!text) {
        LOG_ERROR("%s", kNilTextError);
        return;
    }
    // Zero passes this check and stays zero; -1 becomes 2.5.
    if (duration < 0) {
        LOG_WARNING("%s", kNegativeDurationWarning);
        duration = kDefaultDuration;
    }
    // The closure holds its own copy of the text and a Ref to the view, because it may run after
    // the caller has returned.
    Dispatch::ui([view, text = *text, duration, blockUserInteraction] {
        showText(text, duration, blockUserInteraction, view);
    });
}

void RXHUD::showMessage(const std::optional<std::string>& text, double duration,
                        const Ref<UIView>& view) {
    showMessage(text, duration, false, view);
}
void RXHUD::showMessage(const std::optional<std::string>& text, double duration) {
    showMessage(text, duration, false, keyWindow());
}
void RXHUD::showMessage(const std::optional<std::string>& text, const Ref<UIView>& view) {
    showMessage(text, kDefaultDuration, false, view);
}
void RXHUD::showMessage(const std::optional<std::string>& text) {
    showMessage(text, kDefaultDuration, false, keyWindow());
}

void RXHUD::showMessageBttom(const std::string& text, const Ref<UIView>& view) {
    Toast::show(view, text, kBottomToastDuration, ToastPosition::Bottom);
}

void RXHUD::showLoadingOn(const Ref<UIView>& view) {
    Dispatch::ui([view] { showLoadingHUDOn(view); });
}

Ref<ProgressOverlay> RXHUD::showLoadingHUDOn(const Ref<UIView>& view) {
    // Callers always pass their screen's view; without one there is
    // nothing to cover.
    if (!view) return nullptr;
    if (!platform::isMainThread()) {
        LOG_WARNING("%s", kOffMainWarning);
        // The overlay does not exist yet when this returns, hence the nullptr below: a caller that
        // needs the object has to call on the main thread.
        Dispatch::ui([view] { showLoading(view); });
        return nullptr;
    }
    return showLoading(view);
}

void RXHUD::hideHUDForView(const Ref<UIView>& view, bool animated) {
    warnOffMain();
    if (!view) {
        LOG_ERROR("%s", kNilViewError);
        return;
    }
    Dispatch::ui([view, animated] { ProgressOverlay::hideForView(view, animated); });
}

size_t RXHUD::hideAllHUDsForView(const Ref<UIView>& view, bool animated) {
    const auto all = allHUDsForView(view);
    // The count returned at the end comes from this list, taken before hiding starts, so overlays
    // that leave the view meanwhile are still counted.
    for (const auto& hud : all) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return all.size();
}

std::vector<Ref<ProgressOverlay>> RXHUD::allHUDsForView(const Ref<UIView>& view) {
    return ProgressOverlay::overlaysForView(view);
}

namespace {
// Built once per run, under the slot's own once-only construction.
struct HUDTextAttributes {
    // The lambda is called on the spot, so the attributes are complete as soon as the struct is
    // constructed.
    NSAttributes value = [] {
        NSMutableParagraphStyle paragraph;
        paragraph.alignment = NSTextAlignment::Center;
        paragraph.lineBreakMode = NSLineBreakMode::ByCharWrapping;
        paragraph.lineSpacing = 6;
        const UIFont font =
            UIFont::fontWithName("ArialMT", 15).value_or(UIFont::systemFontOfSize(15));
        return NSAttributes{{NSFontAttributeName, font},
                            {NSParagraphStyleAttributeName, NSParagraphStyle(paragraph)},
                            {NSForegroundColorAttributeName, UIColor::colorWithWhite(1, 1)}};
    }();
};
}  // namespace

const NSAttributes& RXHUD::attributes() {
    // The reference points into the current runtime's slot, so it should not be kept beyond that
    // runtime.
    return platform::Runtime::current().slot<HUDTextAttributes>().value;
}

NSAttributedString RXHUD::attributesOfHODHint(const std::string& text) {
    return NSAttributedString(text, attributes());
}
