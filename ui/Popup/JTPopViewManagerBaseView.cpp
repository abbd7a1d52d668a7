/*
 * Places a popup inside its own back view on the key window and takes it off again, keeping the
 * shared JTPopViewManager list in step. Showing relies on the back view made by initWithFrame, and
 * registration comes last, after the window and back view checks have passed. Closing detaches
 * both views before it unregisters the popup.
 */
#include "ui/Popup/JTPopViewManagerBaseView.h"

#include "Core/MainThreadChecker.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"
#include "ui/Popup/JTPopViewManager.h"

void JTPopViewManagerBaseView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    backView_ = alloc<UIView>();
    backView_->initWithFrame(CGRectZero);
    backView_->setBackgroundColor(UIColor::clearColor());
}

void JTPopViewManagerBaseView::jt_showPopView() {
    if (PF_REQUIRE_MAIN("JTPopViewManagerBaseView.jt_showPopView")) return;
    auto app = UIApplication::sharedApplication();
    Ref<UIWindow> window = app ? app->keyWindow() : nullptr;
    if (!window) {
        LOG_WARNING("popup %s not shown: there is no key window",
                    std::string(objcClass().name()).c_str());
        return;
    }
    if (!backView_) {
        LOG_WARNING("popup %s not shown: it has no back view",
                    std::string(objcClass().name()).c_str());
        return;
    }
    backView_->addSubview(std::static_pointer_cast<UIView>(shared_from_this()));
    window->addSubview(backView_);
    window->bringSubviewToFront(backView_);
    // The back view was created with a zero frame, so it gets its real size here, once the window
    // is known.
    backView_->setFrame(window->bounds());
    JTPopViewManager::sharePopViewManager()->jt_showBasePopView(
        std::static_pointer_cast<JTPopViewManagerBaseView>(shared_from_this()));
}

void JTPopViewManagerBaseView::jt_closePopView() {
    if (PF_REQUIRE_MAIN("JTPopViewManagerBaseView.jt_closePopView")) return;
    // Hold on to ourselves: the registry and the back view may be the last
    // owners.
    auto self = std::static_pointer_cast<JTPopViewManagerBaseView>(shared_from_this());
    removeFromSuperview();
    // setBackView can leave the back view null, so closing still works without one.
    if (backView_) backView_->removeFromSuperview();
    JTPopViewManager::sharePopViewManager()->jt_closeBasePopView(self);
}
