// UIView: creation, geometry, appearance and the view tree.
#include "UIKit/UIView.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "Foundation/NSLog.h"
#include "UIKit/Layout/ConstraintLayout.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

// Leaves the calling method with a bare return, so it fits void methods; endEditing returns bool
// and makes the check itself.
#define PF_VIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

UIView::UIView() : layer_(alloc<CALayer>()) {
    // Through this link the layer reports back to the view, for example when its bounds change
    // size.
    layer_->setDelegate(this);
}

UIView::~UIView() {
    // The layer may outlive the view (someone kept it); it must not call back.
    layer_->setDelegate(nullptr);
}

void UIView::initWithFrame(CGRect frame) {
    PF_VIEW_MUTATOR("UIView.initWithFrame");
    layer_->setContentsScale(UIScreen::mainScreen()->scale());
    layer_->setFrame(frame);
    // Classes that declare drawRect, as UITextView does in its PF_CLASS line, ask for a first
    // drawing; other views have nothing of their own to draw.
    if (respondsToSelector(kUIViewDrawRectSelector)) layer_->setNeedsDisplay();
}

// Needs a view already owned by a Ref: shared_from_this throws without one, so a constructor
// cannot call this. The const cast lets const methods hand out a mutable reference.
Ref<UIView> UIView::self() const {
    return std::static_pointer_cast<UIView>(std::const_pointer_cast<NSObject>(shared_from_this()));
}

// ---- Geometry ----

void UIView::setFrame(CGRect frame) {
    PF_VIEW_MUTATOR("UIView.setFrame");
    if (!CGAffineTransformIsIdentity(transform())) {
        NSLog(
            "UIView.setFrame under a non-identity transform: applied to the centre and size "
            "of %s",
            description().c_str());
    }
    // The frame is animated as its two parts, position and bounds. The old values have to be read
    // before the layer takes the new frame, or the animation would start where it ends.
    const CGPoint oldCenter = layer_->position();
    const CGRect oldBounds = layer_->bounds();
    layer_->setFrame(frame);
    animateChange("position", oldCenter, layer_->position());
    animateChange("bounds", oldBounds, layer_->bounds());
}

void UIView::setBounds(CGRect bounds) {
    PF_VIEW_MUTATOR("UIView.setBounds");
    const CGRect old = layer_->bounds();
    layer_->setBounds(bounds);
    animateChange("bounds", old, bounds);
}

void UIView::setCenter(CGPoint center) {
    PF_VIEW_MUTATOR("UIView.setCenter");
    const CGPoint old = layer_->position();
    layer_->setPosition(center);
    animateChange("position", old, center);
}

void UIView::setTransform(const CGAffineTransform& transform) {
    PF_VIEW_MUTATOR("UIView.setTransform");
    const CATransform3D old = layer_->transform();
    layer_->setAffineTransform(transform);
    animateChange("transform", old, layer_->transform());
}

void UIView::layerBoundsSizeDidChange(CALayer& layer, CGSize oldSize) {
    // Subviews are resized from the old size first; the layout pass requested next can then still
    // adjust them.
    if (autoresizesSubviews_) autoresizeSubviews(oldSize);
    setNeedsLayout();
    // A superview laying itself out is already placing this view.
    if (auto parent = superview(); parent && !parent->inLayout_) parent->setNeedsLayout();
    // In the other modes the layer keeps the contents it has and places them by its gravity.
    if (contentMode_ == UIViewContentMode::Redraw) setNeedsDisplay();
}

// ---- Appearance and flags ----

void UIView::setAlpha(CGFloat alpha) {
    PF_VIEW_MUTATOR("UIView.setAlpha");
    const double old = layer_->opacity();
    layer_->setOpacity(static_cast<float>(alpha));
    // The target is read back from the layer because it stores a float: 0.1 comes back as about
    // 0.1000000015, and the animation should end on exactly that.
    animateChange("opacity", old, double(layer_->opacity()));
}

void UIView::setHidden(bool hidden) {
    PF_VIEW_MUTATOR("UIView.setHidden");
    layer_->setHidden(hidden);
}

void UIView::setOpaque(bool opaque) {
    PF_VIEW_MUTATOR("UIView.setOpaque");
    opaque_ = opaque;
}

void UIView::setBackgroundColor(std::optional<UIColor> color) {
    PF_VIEW_MUTATOR("UIView.setBackgroundColor");
    backgroundColor_ = color;
    const CGColor clear = CGColor::rgb(0, 0, 0, 0);
    // No colour is treated as transparent black, so that a change to or from "none" still has two
    // colours to animate between.
    const CGColor old = layer_->backgroundColor().value_or(clear);
    layer_->setBackgroundColor(color ? std::optional<CGColor>(color->CGColor()) : std::nullopt);
    animateChange("backgroundColor", old, layer_->backgroundColor().value_or(clear));
}

namespace {
// Subviews with a tint of their own are told too; they simply find theirs
// unchanged.
void tellTintColorChanged(UIView& view) {
    // Keeps the view alive should its own hook drop the last reference to it.
    const auto keep = view.shared_from_this();
    view.tintColorDidChange();
    // The list is copied because a child's hook may add or remove subviews during the loop.
    // Copying after the view's own hook takes in subviews that the hook added.
    const std::vector<Ref<UIView>> children = view.subviews();
    for (const auto& child : children) tellTintColorChanged(*child);
}
}  // namespace

UIColor UIView::tintColor() const {
    // The search starts at the view itself and goes up, so the nearest tint wins.
    for (auto v = self(); v; v = v->superview())
        if (v->tintColor_) return *v->tintColor_;
    return platform::uikit::defaultTintColor();
}

void UIView::setTintColor(std::optional<UIColor> color) {
    PF_VIEW_MUTATOR("UIView.setTintColor");
    // Passing nullopt clears the view's own tint and lets it inherit again.
    tintColor_ = color;
    tellTintColorChanged(*this);
}

void UIView::setClipsToBounds(bool clips) {
    PF_VIEW_MUTATOR("UIView.setClipsToBounds");
    layer_->setMasksToBounds(clips);
}

void UIView::setContentMode(UIViewContentMode mode) {
    PF_VIEW_MUTATOR("UIView.setContentMode");
    contentMode_ = mode;
    // The layer places its contents by the same rule (image views show
    // their image that way).
    static constexpr CALayerContentsGravity kGravity[] = {
        kCAGravityResize,     kCAGravityResizeAspect, kCAGravityResizeAspectFill,
        kCAGravityResize,     kCAGravityCenter,       kCAGravityTop,
        kCAGravityBottom,     kCAGravityLeft,         kCAGravityRight,
        kCAGravityTopLeft,    kCAGravityTopRight,     kCAGravityBottomLeft,
        kCAGravityBottomRight};
    const auto index = static_cast<size_t>(mode);
    // The table is indexed by the mode's number, so its order must match the enum. A value beyond
    // the table leaves the gravity as it was; a negative one becomes a huge index and is turned
    // away too.
    if (index < std::size(kGravity)) layer_->setContentsGravity(kGravity[index]);
}

void UIView::setTag(int64_t tag) {
    PF_VIEW_MUTATOR("UIView.setTag");
    tag_ = tag;
}

Ref<UIView> UIView::viewWithTag(int64_t tag) {
    // The view itself is tested first, then each subview's whole branch in order, so among equal
    // tags the first one met this way is returned.
    if (tag_ == tag) return self();
    for (const auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

void UIView::setUserInteractionEnabled(bool enabled) {
    PF_VIEW_MUTATOR("UIView.setUserInteractionEnabled");
    userInteractionEnabled_ = enabled;
}

void UIView::setExclusiveTouch(bool exclusive) {
    PF_VIEW_MUTATOR("UIView.setExclusiveTouch");
    exclusiveTouch_ = exclusive;
}

void UIView::setMultipleTouchEnabled(bool enabled) {
    PF_VIEW_MUTATOR("UIView.setMultipleTouchEnabled");
    multipleTouchEnabled_ = enabled;
}

void UIView::setAutoresizingMask(UIViewAutoresizing mask) {
    PF_VIEW_MUTATOR("UIView.setAutoresizingMask");
    autoresizingMask_ = mask;
}

void UIView::setAutoresizesSubviews(bool autoresizes) {
    PF_VIEW_MUTATOR("UIView.setAutoresizesSubviews");
    autoresizesSubviews_ = autoresizes;
}

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    PF_VIEW_MUTATOR("UIView.setTranslatesAutoresizingMaskIntoConstraints");
    translatesMask_ = translates;
}

void UIView::setIsAccessibilityElement(bool value) {
    PF_VIEW_MUTATOR("UIView.setIsAccessibilityElement");
    isAccessibilityElement_ = value;
}

void UIView::setAccessibilityLabel(std::string label) {
    PF_VIEW_MUTATOR("UIView.setAccessibilityLabel");
    accessibilityLabel_ = std::move(label);
}

void UIView::setAccessibilityIdentifier(std::string identifier) {
    PF_VIEW_MUTATOR("UIView.setAccessibilityIdentifier");
    accessibilityIdentifier_ = std::move(identifier);
}

void UIView::setAccessibilityTraits(UIAccessibilityTraits traits) {
    PF_VIEW_MUTATOR("UIView.setAccessibilityTraits");
    accessibilityTraits_ = traits;
}

void UIView::setAccessibilityValue(std::string value) {
    PF_VIEW_MUTATOR("UIView.setAccessibilityValue");
    accessibilityValue_ = std::move(value);
}

// ---- Tree ----

Ref<UIView> UIView::rootView() const {
    // A view without a superview is its own root.
    Ref<UIView> v = self();
    while (auto up = v->superview()) v = up;
    return v;
}

Ref<UIWindow> UIView::window() const {
    // A view is in a window when the root of its tree is one. Otherwise the cast gives null, and a
    // window at the root gives itself.
    return std::dynamic_pointer_cast<UIWindow>(rootView());
}

bool UIView::isDescendantOfView(const Ref<UIView>& view) const {
    if (!view) return false;
    // A view counts as its own descendant. mayAdopt relies on this to refuse adding a view to
    // itself, and endEditing to include the view it is called on.
    for (auto v = self(); v; v = v->superview())
        if (v == view) return true;
    return false;
}

bool UIView::mayAdopt(const Ref<UIView>& view) const {
    if (!view) {
        NSLog("%s: a nil subview is ignored", description().c_str());
        return false;
    }
    // A cycle would make the tree own itself.
    if (isDescendantOfView(view)) {
        NSAssert(false, "cannot add a view to itself or to one of its subviews");
        // Still refuses the view when the assertion handler returns.
        return false;
    }
    return true;
}

void UIView::notifyWillMoveToWindow(const Ref<UIView>& view, const Ref<UIWindow>& window) {
    // Parents hear before their subviews. The new window is passed along because the tree has not
    // changed yet, so window() would still give the old one.
    view->willMoveToWindow(window);
    // Copied because a hook may change the subviews while they are being walked.
    const auto subs = view->subviews_;
    for (const auto& s : subs) notifyWillMoveToWindow(s, window);
}

void UIView::notifyDidMoveToWindow(const Ref<UIView>& view) {
    // Off screen nothing animates: the animations stop unfinished.
    if (!view->window()) view->layer_->removeAllAnimations();
    view->didMoveToWindow();
    // Taken after the view's own hook, so subviews added there are told as well.
    const auto subs = view->subviews_;
    for (const auto& s : subs) notifyDidMoveToWindow(s);
}

namespace {
// Compares addresses, and keeps the order of the views that remain.
void eraseView(std::vector<Ref<UIView>>& list, const UIView* view) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [view](const Ref<UIView>& v) { return v.get() == view; }),
               list.end());
}

// A first responder that leaves its window gives up the keyboard.
void resignIfInside(const Ref<UIView>& subtree) {
    auto first = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
    // Works after the subtree has been detached too, because the links inside it are still whole.
    if (first && first->isDescendantOfView(subtree)) first->resignFirstResponder();
}
}  // namespace

// The view must already be in subviews_: the loop steps past its place before looking at later
// siblings.
void UIView::placeLayer(const Ref<UIView>& view) {
    // The layer goes below the layer of the next subview that is still one
    // of this layer's sublayers, so the layer order follows the view order.
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    for (++it; it != subviews_.end(); ++it) {
        if ((*it)->layer_->superlayer() == layer_) {
            layer_->insertSublayerBelow(view->layer_, (*it)->layer_.get());
            return;
        }
    }
    // No later sibling has its layer here, so the view's layer goes on top.
    layer_->addSublayer(view->layer_);
}

// The index counts the subviews without `view`, as it will be once the view has left the list.
void UIView::adopt(const Ref<UIView>& view, size_t index) {
    const Ref<UIView> keep = view;  // its old parent may hold the only reference
    const Ref<UIView> me = self();
    const Ref<UIView> oldParent = keep->superview();

    if (oldParent == me) {
        // Only the order changes: no hooks.
        eraseView(subviews_, keep.get());
        // The erase has shortened the list, so the index may now lie past the end. Bringing a view
        // to the front of three passes 3, and with two left min turns it into 2, the end.
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), keep);
        placeLayer(keep);
        return;
    }

    const Ref<UIWindow> oldWindow = keep->window();
    const Ref<UIWindow> newWindow = window();
    // A move between two parents in the same window, or with both outside a window, calls no
    // window hooks and keeps the first responder.
    const bool windowChanges = oldWindow != newWindow;

    // The "will" hooks run while the view still has its old superview and window, so they can look
    // at both.
    keep->willMoveToSuperview(me);
    if (windowChanges) notifyWillMoveToWindow(keep, newWindow);
    if (oldParent) {
        oldParent->willRemoveSubview(keep);
        platform::detail::dropConstraintsLeavingWith(*keep);
        eraseView(oldParent->subviews_, keep.get());
        oldParent->setNeedsLayout();
    }
    // The index is limited to the list's length, so too large a value puts the view on top.
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), keep);
    keep->superview_ = me;
    // Comes after the insertion into subviews_, where placeLayer looks for the view.
    placeLayer(keep);
    if (windowChanges) {
        // The keyboard is given up after the links have changed but before the subtree hears that
        // it has moved.
        resignIfInside(keep);
        notifyDidMoveToWindow(keep);
    }
    keep->didMoveToSuperview();
    didAddSubview(keep);
    // The parent has one more view to place, and the view itself has a new surrounding, so both
    // are laid out again.
    setNeedsLayout();
    keep->setNeedsLayout();
}

void UIView::addSubview(const Ref<UIView>& view) {
    PF_VIEW_MUTATOR("UIView.addSubview");
    if (!mayAdopt(view)) return;
    adopt(view, subviews_.size());
}

void UIView::insertSubviewAtIndex(const Ref<UIView>& view, size_t index) {
    PF_VIEW_MUTATOR("UIView.insertSubviewAtIndex");
    if (!mayAdopt(view)) return;
    adopt(view, index);
}

namespace {
// Where `view` lands next to `sibling` once it has left the list; npos
// when the sibling is not in the list.
size_t siblingIndex(const std::vector<Ref<UIView>>& list, const Ref<UIView>& view,
                    const Ref<UIView>& sibling) {
    // `view` is skipped in the count. In [A, V, B] with V to be placed next to B, the answer is 1,
    // because B moves to 1 once V has left.
    size_t at = 0;
    for (const auto& v : list) {
        if (v == view) continue;
        if (v == sibling) return at;
        ++at;
    }
    return std::string::npos;
}
}  // namespace

void UIView::insertSubviewAboveSubview(const Ref<UIView>& view, const Ref<UIView>& sibling) {
    PF_VIEW_MUTATOR("UIView.insertSubviewAboveSubview");
    // A view cannot be placed relative to itself, so that call changes nothing.
    if (!mayAdopt(view) || view == sibling) return;
    const size_t at = siblingIndex(subviews_, view, sibling);
    // In the example of siblingIndex this gives 2, directly after B. An unknown sibling puts the
    // view on top.
    adopt(view, at == std::string::npos ? subviews_.size() : at + 1);
}

void UIView::insertSubviewBelowSubview(const Ref<UIView>& view, const Ref<UIView>& sibling) {
    PF_VIEW_MUTATOR("UIView.insertSubviewBelowSubview");
    if (!mayAdopt(view) || view == sibling) return;
    const size_t at = siblingIndex(subviews_, view, sibling);
    // The sibling's own index places the view directly beneath it. An unknown sibling puts the
    // view on top here too.
    adopt(view, at == std::string::npos ? subviews_.size() : at);
}

void UIView::bringSubviewToFront(const Ref<UIView>& view) {
    PF_VIEW_MUTATOR("UIView.bringSubviewToFront");
    // Views of other parents are ignored, so adopt takes its reorder branch here and no hooks run.
    if (!view || view->superview().get() != this) return;
    adopt(view, subviews_.size());
}

void UIView::sendSubviewToBack(const Ref<UIView>& view) {
    PF_VIEW_MUTATOR("UIView.sendSubviewToBack");
    if (!view || view->superview().get() != this) return;
    adopt(view, 0);
}

void UIView::removeFromSuperview() {
    PF_VIEW_MUTATOR("UIView.removeFromSuperview");
    const Ref<UIView> parent = superview();
    if (!parent) return;
    // The parent's list may hold the last reference; without this one, erasing the view would
    // destroy it in the middle of the method.
    const Ref<UIView> keep = self();
    // Read before the links are cut, since window() gives null afterwards for a view taken out of
    // its tree.
    const Ref<UIWindow> oldWindow = window();

    // The parent hears before the view does; in adopt the view hears first.
    parent->willRemoveSubview(keep);
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(keep, nullptr);
    platform::detail::dropConstraintsLeavingWith(*this);
    eraseView(parent->subviews_, this);
    superview_.reset();
    layer_->removeFromSuperlayer();
    // A view that was not in a window gets no window hooks.
    if (oldWindow) {
        resignIfInside(keep);
        notifyDidMoveToWindow(keep);
    }
    didMoveToSuperview();
    parent->setNeedsLayout();
}

// ---- Responder ----

namespace platform::detail {
namespace {
// Constant-initialised, so a renderer installing itself during static
// initialisation cannot run before it.
std::atomic<ViewSnapshotHook> gViewSnapshotHook{nullptr};
}  // namespace

void setViewSnapshotHook(ViewSnapshotHook hook) {
    gViewSnapshotHook.store(hook);
}
ViewSnapshotHook viewSnapshotHook() {
    return gViewSnapshotHook.load();
}

namespace {
std::atomic<ControllerLayoutHook> gControllerLayoutHook{nullptr};
}  // namespace

void setControllerLayoutHook(ControllerLayoutHook hook) {
    // Stored atomically, so a reader on another thread sees either the old hook or the new one;
    // null means none is installed.
    gControllerLayoutHook.store(hook);
}
ControllerLayoutHook controllerLayoutHook() {
    return gControllerLayoutHook.load();
}

void setOwningController(UIView& view, const Weak<UIResponder>& controller) {
    // Held weakly, so a view does not keep its controller alive; owningController gives null once
    // the controller is gone.
    view.controller_ = controller;
}
Ref<UIResponder> owningController(const UIView& view) {
    return view.controller_.lock();
}
}  // namespace platform::detail

Ref<UIResponder> UIView::nextResponder() const {
    // A controller stands between its view and the superview in the chain, and is passed over once
    // it no longer exists.
    if (auto controller = controller_.lock()) return controller;
    return superview();
}

bool UIView::becomeFirstResponder() {
    // Only a view on screen can take the keyboard.
    if (!window()) return false;
    return UIResponder::becomeFirstResponder();
}

bool UIView::endEditing(bool force) {
    if (PF_REQUIRE_MAIN("UIView.endEditing")) return false;
    auto first = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
    // Touches nothing when the first responder lies outside this view's tree or is not a view.
    if (!first || !first->isDescendantOfView(self())) return false;
    // Without force the responder may refuse, as a text view does when its delegate says no; the
    // result tells whether it gave up focus.
    return force ? first->resignFirstResponderByForce() : first->resignFirstResponder();
}

std::string UIView::description() const {
    const CGRect f = frame();
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, "<%s: %p; frame = (%g %g; %g %g)",
                          std::string(objcClass().name()).c_str(), static_cast<const void*>(this),
                          f.origin.x, f.origin.y, f.size.width, f.size.height);
    std::string out(buf, static_cast<size_t>(std::max(n, 0)));
    // From here on just what departs from a plain view is added, which keeps the usual description
    // short.
    if (!CGAffineTransformIsIdentity(transform())) out += "; transform = non-identity";
    if (clipsToBounds()) out += "; clipsToBounds = YES";
    if (isHidden()) out += "; hidden = YES";
    if (alpha() != 1) {
        std::snprintf(buf, sizeof buf, "; alpha = %g", alpha());
        out += buf;
    }
    if (tag_ != 0) out += "; tag = " + std::to_string(tag_);
    if (!userInteractionEnabled_) out += "; userInteractionEnabled = NO";
    out += "; layer = " + layer_->description() + ">";
    return out;
}

bool UIView::snapshotPNG(const std::string& path) {
    // Read once, so that the check and the call below use the same hook even if another is
    // installed in between.
    const auto hook = platform::detail::viewSnapshotHook();
    if (!hook) {
        NSLog("%s: snapshotPNG needs the renderer, which is not installed", description().c_str());
        return false;
    }
    return hook(self(), path);
}
