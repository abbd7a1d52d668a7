/*
 * Runs a draggable bubble that stands for one page: a tap pushes or pops the page, and a drag
 * either settles the bubble at a side edge or drops it into the cancel corner. Bubble, corner and
 * removal switch sit in one per-runtime state that the static entry points share.
 * showWithViewController must come first, since it creates both views and makes the bubble the
 * navigation controller's delegate. From then on that controller asks the bubble for the page's
 * animator. The isSelfView_ flag sets what a tap does: true pushes the page, false pops it.
 */
#include "ui/FloatingWindow/XWFloatingWindowView.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "Foundation/NSLog.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "ui/Category/UIColorHex.h"
#include "ui/FloatingWindow/XWFloatingAnimator.h"
#include "ui/FloatingWindow/XWFloatingShakeManager.h"
#include "ui/FloatingWindow/XWFloatingWindowContentView.h"
#include "ui/FloatingWindow/XWInteractiveTransition.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

namespace {

// The bubble, the cancel corner and the removal switch: made once per
// process, kept for its life.
struct FloatingWindowState {
    Ref<XWFloatingWindowView> bubble;
    Ref<XWFloatingWindowContentView> corner;
    // Starts as false, so a drop over the corner removes nothing until notAllowedToHide(true) has
    // been called.
    bool removalAllowed = false;
};

FloatingWindowState& state() {
    return platform::Runtime::current().slot<FloatingWindowState>();
}

CGFloat floatingScreenWidth() {
    return UIScreen::mainScreen()->bounds().size.width;
}
// Converts a length given for a 375-point-wide screen: 58 stays 58 there and becomes about 64 at
// width 414.
CGFloat scaled(CGFloat n) {
    return n * floatingScreenWidth() / 375;
}

constexpr double kMoveDuration = 0.2;
constexpr double kFixUpDelay = 0.1;

bool isPageClass(const Ref<UIViewController>& vc) {
    // Climbs the superclass chain, so subclasses of the named page class match too; a null
    // controller gives false.
    for (const ClassInfo* c = vc ? &vc->objcClass() : nullptr; c; c = c->superclass())
        if (c->name() == kXWFloatingPageClassName) return true;
    return false;
}

CGRect cornerShownFrame(CGSize screen) {
    // On a 375×812 screen this gives a 160-point square at (215, 652), flush with the bottom and
    // right edges.
    const CGFloat side = scaled(160);
    return CGRectMake(screen.width - side, screen.height - side, side, side);
}

CGRect cornerParkedFrame(CGSize screen) {
    const CGFloat side = scaled(160);
    // Starts exactly at the screen's bottom-right point, so nothing of it shows. The size equals
    // the shown frame's, which makes the move between them a pure slide.
    return CGRectMake(screen.width, screen.height, side, side);
}

// The 1125×2436 screen mode keeps the bubble further from the edges.
bool isTallScreenMode() {
    const CGSize mode = UIScreen::mainScreen()->currentMode().size;
    return mode.width == 1125 && mode.height == 2436;
}

void addOnTop(const Ref<UIWindow>& window, const Ref<UIView>& view) {
    // A view that is already attached keeps its parent and its place in the stack.
    if (view->superview()) return;
    window->addSubview(view);
    window->bringSubviewToFront(view);
}

}  // namespace

// ---- Entry points ----

Ref<XWFloatingWindowView> XWFloatingWindowView::sharedBubble() {
    return state().bubble;
}

Ref<XWFloatingWindowContentView> XWFloatingWindowView::sharedCorner() {
    return state().corner;
}

bool XWFloatingWindowView::removalAllowed() {
    return state().removalAllowed;
}

CGFloat XWFloatingWindowView::cancelRadius() {
    // The distance at which the whole bubble fits inside the quarter disc. At width 375 it is 160
    // - 29 = 131: a centre 131 points from the corner puts the bubble's far edge at 160.
    return scaled(160) - 0.5 * scaled(58);
}

void XWFloatingWindowView::showWithViewController(const Ref<UIViewController>& page) {
    if (PF_REQUIRE_MAIN("XWFloatingWindowView.showWithViewController")) return;
    // A page outside a navigation controller could be neither popped nor pushed, so it is turned
    // away before any state changes.
    const auto nav = page ? page->navigationController() : nullptr;
    if (!nav) {
        NSLog("展示浮窗必须添加到 NavigationController 管理的视图上!");
        return;
    }
    auto& s = state();
    // An existing bubble is reused, whether it is showing or was removed. If it already shows this
    // page, only its look, alpha and tap direction are refreshed; if it shows another page, that
    // page is let go and this one takes its place below.
    if (s.bubble) {
        s.bubble->isSelfView_ = false;
        s.bubble->showWebColorType(true);
        s.bubble->setAlpha(1);
        if (s.bubble->isShowing_) {
            if (s.bubble->containerVC_ == page) {
                NSLog("当前控制器的浮窗已经添加了...");
                return;
            }
            NSLog("正在展示一个浮窗 - 视图: %s", s.bubble->containerVC_
                                                     ? s.bubble->containerVC_->description().c_str()
                                                     : "(null)");
            s.bubble->containerVC_ = nullptr;
        }
    }
    if (!s.bubble) {
        const CGSize screen = UIScreen::mainScreen()->bounds().size;
        // The corner is made before the bubble gets its look, because showWebColorType also
        // colours the corner's disc and skips it while there is none.
        s.corner = alloc<XWFloatingWindowContentView>();
        s.corner->initWithFrame(cornerParkedFrame(screen));
        const CGFloat side = scaled(58);
        s.bubble = alloc<XWFloatingWindowView>();
        // On a 375×812 screen the bubble starts at (302, 582) with side 58, which leaves 15 points
        // to the right edge.
        s.bubble->initWithFrame(
            CGRectMake(screen.width - scaled(73), screen.height - scaled(230), side, side));
        // Has to run before the look is set: showWebColorType fills the avatar and the badge and
        // passes over them while they are null.
        s.bubble->makeSubviews();
        s.bubble->showWebColorType(true);
    }
    if (const auto app = UIApplication::sharedApplication()) {
        if (const auto window = app->keyWindow()) {
            // The corner goes in first, so that a dragged bubble passes above it.
            addOnTop(window, s.corner);
            addOnTop(window, s.bubble);
        }
    }
    s.bubble->containerVC_ = page;
    s.bubble->isShowing_ = true;
    s.bubble->isSelfView_ = false;
    // Needed so that the navigation controller asks the bubble for an animator when this page is
    // pushed or popped.
    s.bubble->becomeDelegateOf(nav);
}

void XWFloatingWindowView::showxw_floatingWindowView() {
    if (const auto& bubble = state().bubble) {
        // Treats the page as off screen, so the next tap pushes it.
        bubble->isSelfView_ = true;
        bubble->showWebColorType(false);
    }
}

void XWFloatingWindowView::showxw_floatingWindowViewhidden(bool hidden) {
    // Changes visibility alone: the bubble stays attached, keeps its page and still counts as
    // showing.
    if (const auto& bubble = state().bubble) bubble->setHidden(hidden);
}

void XWFloatingWindowView::remove() {
    if (PF_REQUIRE_MAIN("XWFloatingWindowView.remove")) return;
    const auto bubble = state().bubble;
    if (!bubble) return;
    // Delegates are given back first, so no navigation controller consults a bubble that is being
    // taken down. The bubble object itself stays in the shared state, and the next
    // showWithViewController attaches it again.
    bubble->resignDelegates();
    bubble->keepInteractiveTransition(nullptr);
    bubble->containerVC_ = nullptr;
    // The kept snapshot shows the page; nothing needs it once the bubble
    // is gone.
    XWFloatingAnimator::dropKeptPopSnapshot();
    bubble->removeFloatingWindow();
}

bool XWFloatingWindowView::isShowingWithViewController(const Ref<UIViewController>& page) {
    const auto& bubble = state().bubble;
    return bubble && bubble->containerVC_ == page && bubble->isShowing_;
}

void XWFloatingWindowView::notAllowedToHide(bool allowed) {
    // True lets a drop over the corner remove the bubble. With false the corner doesn't slide in,
    // and such a drop settles at the edge like any other.
    state().removalAllowed = allowed;
}

// ---- The bubble ----

void XWFloatingWindowView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setupUIWith(kXWFloatingPageImage);
}

void XWFloatingWindowView::makeSubviews() {
    const CGFloat b = frame().size.width;
    nuberLa_ = alloc<ZVNumberLabel>();
    // The badge hangs over the bubble's right edge: at width 375 it spans x from 43 to 70 on a
    // 58-point bubble.
    nuberLa_->initWithFrame(CGRectMake(b - scaled(15), scaled(10), scaled(27), scaled(20)));
    nuberLa_->setFont(UIFont::systemFontOfSize(scaled(13)));
    nameLable_ = alloc<ZVUserHeaderView>();
    nameLable_->initWithFrame(CGRectMake(scaled(5), scaled(5), scaled(48), scaled(48)));
    // Badge, avatar, badge again: the badge ends up above the avatar.
    addSubview(nuberLa_);
    addSubview(nameLable_);
    addSubview(nuberLa_);
}

void XWFloatingWindowView::setupUIWith(const std::string& imageName) {
    // The screen size is stored here along with the picture. The drag limits, the corner's frames
    // and the distance to the corner all read it, so this has to run before the first touch.
    screenSize_ = UIScreen::mainScreen()->bounds().size;
    const UIImageRef image = UIImage::imageNamed(imageName);
    // The picture goes straight into the bubble's own layer, beneath its subviews; a missing image
    // clears it.
    layer()->setContents(image ? image->CGImage() : nullptr);
}

void XWFloatingWindowView::showWebColorType(bool pageOnScreen) {
    // The corner and the subviews are each checked for null, so the look can be set before they
    // exist; what is missing is passed over.
    const auto& corner = state().corner;
    if (pageOnScreen) {
        setupUIWith(kXWFloatingPageImage);
        if (nameLable_) {
            nameLable_->setHidden(false);
            // Without a cached profile there is no own id: the letters
            // show and no avatar is asked for.
            if (const auto profile = KBAccountGetModel::getData())
                nameLable_->relaodDataWith(profile->user_name, profile->user_id);
            else
                nameLable_->relaodDataWith(std::string(kXWFloatingPlaceholderName), std::nullopt);
        }
        if (nuberLa_) nuberLa_->setNumber(KBChatManager::sharedManager()->getNumber());
        if (corner) corner->setDiscColor(ColorWithHexString("#37D23B"));
    } else {
        setupUIWith(kXWFloatingAwayImage);
        if (nameLable_) nameLable_->setHidden(true);
        if (nuberLa_) nuberLa_->setNumber(std::string("0"));
        if (corner)
            corner->setDiscColor(UIColor::colorWithRed(206 / 255.0, 85 / 255.0, 85 / 255.0, 1));
    }
}

Ref<UINavigationController> XWFloatingWindowView::navigationViewControllerss() const {
    const auto app = UIApplication::sharedApplication();
    const auto window = app ? app->keyWindow() : nullptr;
    const auto root = window ? window->rootViewController() : nullptr;
    // Looks in two places: the window's root itself, then the selected tab when the root is a tab
    // bar controller. With null as the result, toContainerVC pushes nothing.
    if (auto nav = cast<UINavigationController>(root)) return nav;
    if (auto tabs = cast<UITabBarController>(root))
        return cast<UINavigationController>(tabs->selectedViewController());
    return nullptr;
}

void XWFloatingWindowView::toContainerVC() {
    if (isSelfView_) {
        auto interactive = alloc<XWInteractiveTransition>();
        interactive->setCurPoint(frame().origin);
        // The transition must be in place and the bubble must be the delegate before the push,
        // because the delegate methods read interactiveTransition_ when they are asked for an
        // animator.
        keepInteractiveTransition(interactive);
        const auto nav = navigationViewControllerss();
        becomeDelegateOf(nav);
        interactive->transitionToViewController(containerVC_);
        if (nav && containerVC_) nav->pushViewController(containerVC_, true);
        isSelfView_ = false;
        showWebColorType(true);
    } else {
        // The flag is flipped along with the pop, so the next tap brings the page back.
        isSelfView_ = true;
        showWebColorType(false);
        if (const auto nav = containerVC_ ? containerVC_->navigationController() : nullptr)
            nav->popViewControllerAnimated(true);
    }
    setAlpha(1);
    // A weak reference, so the delayed block doesn't keep the bubble alive and does nothing once
    // it is gone.
    Weak<XWFloatingWindowView> weakSelf =
        std::static_pointer_cast<XWFloatingWindowView>(shared_from_this());
    Dispatch::after(kFixUpDelay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->toChengViewFrame();
    });
}

void XWFloatingWindowView::toChengViewFrame() {
    // Runs shortly after a tap and adjusts the controller on top of the page's stack. It does
    // nothing when the page has no navigation controller, when the stack is empty or when the top
    // controller is of the page class.
    const auto nav = containerVC_ ? containerVC_->navigationController() : nullptr;
    if (!nav || nav->viewControllers().empty()) return;
    const Ref<UIViewController> top = nav->viewControllers().back();
    if (!top || isPageClass(top)) return;
    const Ref<UIView> view = top->view();
    CGRect frame = view->frame();
    // A view at y 0 with height 700 moves to y 50 with height 750. Running again changes nothing,
    // since 50 is no longer under 5.
    if (frame.origin.y < 5) {
        frame.origin.y = 50;
        frame.size.height += 50;
        view->setFrame(frame);
    }
}

void XWFloatingWindowView::removeFloatingWindow() {
    removeFromSuperview();
    isShowing_ = false;
}

void XWFloatingWindowView::keepInteractiveTransition(Ref<XWInteractiveTransition> interactive) {
    // The previous transition is detached before it is replaced; passing null just lets it go.
    if (interactiveTransition_) interactiveTransition_->detach();
    interactiveTransition_ = std::move(interactive);
}

void XWFloatingWindowView::becomeDelegateOf(const Ref<UINavigationController>& nav) {
    if (!nav) return;
    const auto self = std::static_pointer_cast<XWFloatingWindowView>(shared_from_this());
    // The navigation controller gets only a weak reference, so being its delegate doesn't extend
    // the bubble's life.
    nav->setDelegate(Weak<UINavigationControllerDelegate>(
        std::static_pointer_cast<UINavigationControllerDelegate>(self)));
    // Remembers each controller once, so resignDelegates can undo the assignment later. Entries
    // for destroyed controllers are cleared out on the way.
    std::erase_if(delegatedNavs_, [](const auto& w) { return w.expired(); });
    for (const auto& w : delegatedNavs_)
        if (w.lock() == nav) return;
    delegatedNavs_.push_back(nav);
}

void XWFloatingWindowView::resignDelegates() {
    // Converted to the delegate interface first, so that the comparison below is between pointers
    // of the same type.
    const UINavigationControllerDelegate* self = this;
    for (const auto& w : delegatedNavs_) {
        const auto nav = w.lock();
        // A controller that has since been given another delegate keeps it.
        if (nav && nav->delegate().lock().get() == self) nav->setDelegate({});
    }
    delegatedNavs_.clear();
}

CGFloat XWFloatingWindowView::distanceToCorner() const {
    const CGPoint c = center();
    // The straight line from the bubble's centre to the screen's bottom-right point. On a 375×812
    // screen a centre at (331, 700) gives hypot(44, 112), about 120, which is inside the 131-point
    // zone.
    return std::hypot(screenSize_.width - c.x, screenSize_.height - c.y);
}

void XWFloatingWindowView::parkCorner() {
    const auto corner = state().corner;
    const CGSize screen = screenSize_;
    UIView::animateWithDuration(kMoveDuration, [corner, screen] {
        if (corner) corner->setFrame(cornerParkedFrame(screen));
    });
}

// ---- The drag ----

void XWFloatingWindowView::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    UIView::touchesBegan(touches, event);
    if (touches.empty()) return;
    // Two views of the same touch: the point in the superview later tells a tap from a drag, and
    // the point in the bubble keeps the grabbed spot under the finger.
    lastPointInSuperView_ = touches.front()->locationInView(superview());
    lastPointInSelf_ =
        touches.front()->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
}

void XWFloatingWindowView::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    UIView::touchesMoved(touches, event);
    if (touches.empty()) return;
    const CGPoint l = touches.front()->locationInView(superview());
    const auto corner = state().corner;
    // The corner slides in only once the finger has left its starting point, so a plain tap
    // doesn't bring it up.
    if (!CGPointEqualToPoint(l, lastPointInSuperView_) && corner) {
        const CGRect shown = cornerShownFrame(screenSize_);
        if (!CGRectEqualToRect(corner->frame(), shown)) {
            const bool allowed = state().removalAllowed;
            UIView::animateWithDuration(kMoveDuration, [corner, shown, allowed] {
                if (allowed) corner->setFrame(shown);
            });
        }
    }
    const CGSize size = frame().size;
    // Moves the centre by the grab offset so the bubble doesn't jump. Grabbed at x 10, a 58-point
    // bubble has an offset of 29 - 10 = 19, so a finger at 200 puts the centre at 219.
    CGFloat x = l.x + (size.width / 2 - lastPointInSelf_.x);
    CGFloat y = l.y + (size.height / 2 - lastPointInSelf_.y);
    // Keeps the whole bubble on screen: at width 375 the centre stays between 29 and 346.
    x = std::min(std::max(x, size.width / 2), screenSize_.width - size.width / 2);
    y = std::min(std::max(y, size.height / 2), screenSize_.height - size.height / 2);
    setCenter(CGPointMake(x, y));

    // Measured after setCenter, so it reflects the clamped position and not the finger's.
    const CGFloat d = distanceToCorner();
    const CGFloat r = cancelRadius();
    // The flag limits the haptic tick and the spread to one per entry into the zone. Leaving it
    // re-arms them, while a distance exactly equal to the radius changes nothing.
    if (!isShake_ && d < r) {
        XWFloatingShakeManager::share()->shake();
        isShake_ = true;
        if (corner) corner->spreadAnimation();
    } else if (d > r) {
        isShake_ = false;
        if (corner) corner->cancelSpreadAnimation();
    }
}

void XWFloatingWindowView::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    UIView::touchesEnded(touches, event);
    if (touches.empty()) return;
    const auto keep = shared_from_this();
    const CGPoint l = touches.front()->locationInView(superview());
    // touchesMoved leaves the stored point alone, so this compares where the finger lifted with
    // where it landed. An exact match counts as a tap, even if the finger wandered in between.
    if (CGPointEqualToPoint(l, lastPointInSuperView_)) {
        toContainerVC();
        return;
    }
    // Uses the same distance test as the spread, so a drop removes the bubble only where the
    // corner showed itself open, and only while removal is allowed.
    const bool drop = distanceToCorner() < cancelRadius() && state().removalAllowed;
    if (drop) remove();
    parkCorner();
    // A removed bubble stays where it was dropped; it is placed again when
    // it is next attached.
    if (drop) return;

    const CGFloat margin = isTallScreenMode() ? scaled(100) : scaled(80);
    // Limits the centre's height. On a 667-point-high screen with margin 80 it stays between 80
    // and 587; in the tall mode, 812 points high with margin 100, between 100 and 712.
    const CGFloat y = std::min(std::max(center().y, margin), screenSize_.height - margin);
    const CGFloat halfWidth = bounds().size.width / 2;
    // The finger's position picks the side, not the bubble's centre, and the exact middle goes
    // left. At width 375 the centre ends at 15 + 29 = 44 or at 375 - 15 - 29 = 331.
    const CGFloat x = l.x <= screenSize_.width - l.x ? scaled(15) + halfWidth
                                                     : screenSize_.width - scaled(15) - halfWidth;
    Weak<XWFloatingWindowView> weakSelf =
        std::static_pointer_cast<XWFloatingWindowView>(shared_from_this());
    UIView::animateWithDuration(kMoveDuration, [weakSelf, x, y] {
        if (auto self = weakSelf.lock()) self->setCenter(CGPointMake(x, y));
    });
}

void XWFloatingWindowView::touchesCancelled(const std::vector<Ref<UITouch>>& touches,
                                            UIEvent* event) {
    UIView::touchesCancelled(touches, event);
    // A drag taken away by the system removes nothing and taps nothing: the
    // corner goes back out of sight and closes.
    if (isShake_) {
        // Cleared so that the next drag into the zone ticks and spreads again.
        isShake_ = false;
        if (const auto corner = state().corner) corner->cancelSpreadAnimation();
    }
    parkCorner();
}

// ---- Navigation delegate ----

Ref<UIViewControllerAnimatedTransitioning> XWFloatingWindowView::animationControllerForOperation(
    UINavigationController&, UINavigationControllerOperation operation,
    const Ref<UIViewController>& fromViewController,
    const Ref<UIViewController>& toViewController) {
    const bool pushOfPage = operation == UINavigationControllerOperation::Push && containerVC_ &&
                            toViewController == containerVC_;
    const bool popOfPage = operation == UINavigationControllerOperation::Pop && containerVC_ &&
                           fromViewController == containerVC_;
    // Pushes and pops of other controllers get no animator, which leaves them with the platform's
    // standard transition.
    if (!pushOfPage && !popOfPage) return nullptr;
    // Hides the bubble while the page grows out of its place; the animator's push sets the alpha
    // back to 1 at its end.
    if (pushOfPage) setAlpha(0);
    auto animator = alloc<XWFloatingAnimator>();
    animator->setCurrentFloatingCenter(frame().origin);
    animator->setOperation(static_cast<int64_t>(operation));
    // Read once, when the animator is made. The method below asks the same question, so the slide
    // is chosen together with the pan that drives it.
    animator->setIsInteractive(interactiveTransition_ && interactiveTransition_->isInteractive());
    return animator;
}

Ref<UIViewControllerInteractiveTransitioning>
XWFloatingWindowView::interactionControllerForAnimationController(
    UINavigationController&, const Ref<UIViewControllerAnimatedTransitioning>&) {
    // Having a stored transition isn't enough, since each push by a tap leaves one behind. Outside
    // a pan the result is null, and the animator runs on its own timing.
    if (interactiveTransition_ && interactiveTransition_->isInteractive())
        return interactiveTransition_;
    return nullptr;
}
