/*
 * Runs a popup menu from placement to removal inside a transparent layer that covers the screen.
 * Each opening path first works out two rectangles, a 1 × 1 start at the arrow's tip and the
 * full-size result, then adds the layer to a root view and hands over to
 * showAnimateMenuWithImages. Choosing a row or touching outside the menu leads to dismissXYMenu,
 * which shrinks back to the same start rectangle. The responder chain supplies the root view, both
 * for placing a menu and for finding an open one later.
 */
#include "ui/Popup/XYMenu.h"

#include "Core/MainThreadChecker.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"

// The frame passed in is ignored: the layer takes the main screen's size so that it can catch
// touches anywhere around the menu.
void XYMenu::initWithFrame(CGRect) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    UIView::initWithFrame(CGRectMake(0, 0, screen.size.width, screen.size.height));
    isDismiss_ = false;
    isDown_ = true;
    auto pan = alloc<UIPanGestureRecognizer>();
    pan->initWithTarget(std::static_pointer_cast<XYMenu>(shared_from_this()), &XYMenu::panAction);
    addGestureRecognizer(pan);
    setUserInteractionEnabled(true);
    setBackgroundColor(UIColor::clearColor());
    addSubview(menuView());
}

// Creates the menu view on first use, so callers need no null check and get the same view each
// time.
const Ref<XYMenuView>& XYMenu::menuView() {
    if (!menuView_) {
        menuView_ = alloc<XYMenuView>();
        menuView_->init();
    }
    return menuView_;
}

Ref<XYMenu> XYMenu::showMenuWithImages(const std::vector<std::string>& images,
                                       const std::vector<std::string>& titles,
                                       const Ref<UIView>& view, uint64_t menuType,
                                       ItemClickBlock block) {
    auto menu = alloc<XYMenu>();
    menu->init();
    // On failure the new layer has been added to no view, so returning nullptr simply lets it go.
    if (!menu->showMenuWithImagesInView(images, titles, view, menuType, std::move(block)))
        return nullptr;
    return menu;
}

Ref<XYMenu> XYMenu::showMenuWithImages(const std::vector<std::string>& images,
                                       const std::vector<std::string>& titles, uint64_t menuType,
                                       const Ref<UINavigationController>& navigationController,
                                       ItemClickBlock block) {
    auto menu = alloc<XYMenu>();
    menu->init();
    if (!menu->showMenuWithImagesOnBar(images, titles, menuType, navigationController,
                                       std::move(block)))
        return nullptr;
    return menu;
}

bool XYMenu::showMenuWithImagesInView(const std::vector<std::string>& images,
                                      const std::vector<std::string>& titles,
                                      const Ref<UIView>& view, uint64_t menuType,
                                      ItemClickBlock block) {
    if (PF_REQUIRE_MAIN("XYMenu.showMenuWithImages")) return false;
    if (!configRectWithMenuType(menuType, view, titles)) return false;
    showAnimateMenuWithImages(images, titles, menuType, std::move(block));
    return true;
}

bool XYMenu::showMenuWithImagesOnBar(const std::vector<std::string>& images,
                                     const std::vector<std::string>& titles, uint64_t menuType,
                                     const Ref<UINavigationController>& navigationController,
                                     ItemClickBlock block) {
    if (PF_REQUIRE_MAIN("XYMenu.showMenuWithImages")) return false;
    // A type without a placement would leave an invisible layer over the
    // whole screen that swallows the next touch: show nothing instead.
    if (menuType != 0 && menuType != 1) {
        LOG_WARNING("popup menu not shown: bar-button menu type %llu is neither 0 nor 1",
                    static_cast<unsigned long long>(menuType));
        return false;
    }
    if (!navigationController) {
        LOG_WARNING("popup menu not shown: no navigation controller");
        return false;
    }
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    auto app = UIApplication::sharedApplication();
    const CGFloat statusBar = app ? app->statusBarFrame().size.height : 0;
    const CGFloat top = statusBar + navigationController->navigationBar()->bounds().size.height;
    const CGFloat h = kRowPitch * CGFloat(titles.size());
    if (menuType == 0) {
        menuInitRect_ = CGRectMake(40, top, 1, 1);
        menuResultRect_ = CGRectMake(10, top, kMenuWidth, h);
    } else {
        menuInitRect_ = CGRectMake(w - 40, top, 1, 1);
        // On a 375-point screen the menu spans x = 245 to 365, which leaves the same 10-point
        // margin that the left-hand menu has, and it grows from x = 335.
        menuResultRect_ = CGRectMake(w - 130, top, kMenuWidth, h);
    }
    isDown_ = true;
    navigationController->view()->addSubview(std::static_pointer_cast<UIView>(shared_from_this()));
    showAnimateMenuWithImages(images, titles, menuType, std::move(block));
    return true;
}

bool XYMenu::configRectWithMenuType(uint64_t menuType, const Ref<UIView>& view,
                                    const std::vector<std::string>& titles) {
    menuType_ = menuType;
    Ref<UIView> root = rootViewFromSubView(view);
    if (!root) {
        LOG_WARNING("popup menu not shown: its anchor is in no controller's view");
        return false;
    }
    // The anchor is converted to the root view's coordinates because the layer and its menu are
    // placed there.
    const CGRect anchor = view->convertRectToView(view->bounds(), root);
    const CGFloat mx = CGRectGetMidX(anchor);
    const CGFloat maxY = CGRectGetMaxY(anchor);
    const CGFloat minY = CGRectGetMinY(anchor);
    const CGFloat h = kRowPitch * CGFloat(titles.size());
    // With the anchor's bottom at 600, three rows (180) and the gap of 5, the menu would end at
    // 785. On a 667-point screen that is too low, so it opens upwards.
    if (maxY + h + kGap > UIScreen::mainScreen()->bounds().size.height) isDown_ = false;

    // The offset runs from the anchor's middle to the menu's left edge. For a middle at x = 200,
    // type 2 spans 170 to 290, type 4 spans 110 to 230, and the default is centred at 140 to 260.
    CGFloat d = -60;
    if (menuType == 2) d = -30;
    if (menuType == 4) d = -90;
    if (isDown_) {
        menuInitRect_ = CGRectMake(mx, maxY, 1, 1);
        menuResultRect_ = CGRectMake(mx + d, maxY + kGap, kMenuWidth, h);
    } else {
        menuInitRect_ = CGRectMake(mx, minY, 1, 1);
        // Opening upwards, the menu's bottom edge stays one gap above the anchor: an anchor top of
        // 560 and a height of 180 give y = 375.
        menuResultRect_ = CGRectMake(mx + d, minY - kGap - h, kMenuWidth, h);
    }
    root->addSubview(std::static_pointer_cast<UIView>(shared_from_this()));
    return true;
}

void XYMenu::showAnimateMenuWithImages(const std::vector<std::string>& images,
                                       const std::vector<std::string>& titles, uint64_t menuType,
                                       ItemClickBlock block) {
    // This layer owns the menu view, so a strong reference in the row block could make the two
    // keep each other alive.
    Weak<XYMenu> weakSelf = std::static_pointer_cast<XYMenu>(shared_from_this());
    const Ref<XYMenuView>& menu = menuView();
    menu->setImagesArr(images, titles, menuResultRect_, menuType, isDown_,
                       [weakSelf, block = std::move(block)](int64_t row) {
                           if (auto self = weakSelf.lock()) self->dismissXYMenu();
                           // The caller's block is run even if the layer is already gone, and
                           // after dismissal has begun, so it may open something else.
                           if (block) block(row);
                       });
    // The rows were set up for the final rectangle, so the content stays hidden while the frame is
    // still tiny and appears only in the completion.
    menu->setFrame(menuInitRect_);
    menu->hideContentView();
    menu->setAlpha(kHiddenAlpha);
    const CGRect result = menuResultRect_;
    // The animation blocks hold their own reference to the menu view, so it outlives the animation
    // whatever happens to the layer.
    Ref<XYMenuView> held = menu;
    UIView::animateWithDuration(
        kGrowDuration,
        [held, result] {
            held->setAlpha(1);
            held->setFrame(result);
        },
        [held](bool) { held->showContentView(); });
}

void XYMenu::dismissXYMenu() {
    // A row choice and outside touches can both arrive during the 0.2 s shrink. The flag keeps
    // them from starting a second animation and a second removal.
    if (isDismiss_) return;
    isDismiss_ = true;
    const Ref<XYMenuView>& menu = menuView();
    menu->hideContentView();
    menu->setAlpha(1);
    auto self = std::static_pointer_cast<XYMenu>(shared_from_this());
    const CGRect start = menuInitRect_;
    UIView::animateWithDuration(
        kShrinkDuration,
        [menu = Ref<XYMenuView>(menu), start] {
            menu->setFrame(start);
            menu->setAlpha(kHiddenAlpha);
        },
        [self](bool) {
            self->isDismiss_ = false;
            self->removeFromSuperview();
        });
}

void XYMenu::dismissMenuInView(const Ref<UIView>& view) {
    if (auto menu = XYMenuInView(view)) menu->dismissXYMenu();
}

// Uses the same root lookup as placement, so a menu can be found from any view that shares the
// root, not just from its anchor. Bar-button menus are found too when that root is their
// navigation controller's view.
Ref<XYMenu> XYMenu::XYMenuInView(const Ref<UIView>& view) {
    Ref<UIView> root = rootViewFromSubView(view);
    if (!root) return nullptr;
    for (const auto& sub : root->subviews()) {
        if (auto menu = std::dynamic_pointer_cast<XYMenu>(sub)) return menu;
    }
    return nullptr;
}

// Two passes are needed because a navigation controller further up must win over a nearer view
// controller; a single pass would stop at the inner controller's view.
Ref<UIView> XYMenu::rootViewFromSubView(const Ref<UIView>& view) {
    if (!view) return nullptr;
    for (Ref<UIResponder> r = view->nextResponder(); r; r = r->nextResponder()) {
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(r)) return nav->view();
    }
    for (Ref<UIResponder> r = view->nextResponder(); r; r = r->nextResponder()) {
        if (auto vc = std::dynamic_pointer_cast<UIViewController>(r)) return vc->view();
    }
    return nullptr;
}

Ref<UIScrollView> XYMenu::scrollViewFromView(const Ref<UIView>& view) {
    if (!view) return nullptr;
    // The search starts above the view, so a scroll view passed in is not returned as its own
    // answer.
    for (Ref<UIResponder> r = view->nextResponder(); r; r = r->nextResponder()) {
        if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(r)) return scroll;
    }
    return nullptr;
}

bool XYMenu::isInMenuViewWithPoint(CGPoint point) const {
    for (const auto& sub : subviews()) {
        if (auto menu = std::dynamic_pointer_cast<XYMenuView>(sub)) {
            // pointInside expects the menu's own coordinates, so the layer's point is converted
            // first. Without a menu view every point counts as outside.
            const CGPoint p = convertPointToView(point, menu);
            return menu->pointInside(p, nullptr);
        }
    }
    return false;
}

Ref<UIView> XYMenu::hitTest(CGPoint point, UIEvent* event) {
    // Only a touch closes the menu: a hit test without an event is a
    // question (is something covered here?) and must not act.
    if (event && !isInMenuViewWithPoint(point)) dismissXYMenu();
    // The layer stays in place until the shrink has finished, so it can still take the touch that
    // started the dismissal.
    return UIView::hitTest(point, event);
}
