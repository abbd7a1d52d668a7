#pragma once
// Views: a tree of rectangles on top of layers. Every view owns a CALayer
// that stores its geometry and appearance, and the view tree is mirrored in
// the layer tree. Views hold their subviews strongly and their superview
// weakly. Every mutator belongs to the main thread; off it the call is
// reported to MainThreadChecker and dropped.
//
// Creation is two-step: alloc<UIView>() then initWithFrame(frame) (or
// init() for a zero frame); subclasses override initWithFrame to build
// their content.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "QuartzCore/CAAnimationValue.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Graphics/UIGeometry.h"
#include "UIKit/UILayoutPriority.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIViewAnimation.h"

class NSLayoutConstraint;
class UIView;
class UIWindow;
class UIGestureRecognizer;

namespace platform::detail {
// A view's auto layout state (UIKit/Layout/ViewConstraintState.h), made on
// first use: most views never take part.
struct ViewConstraintState;
ViewConstraintState& constraintState(UIView& view);
const ViewConstraintState* constraintStateIfAny(const UIView& view);

// The controller whose root view `view` is: the next responder after the
// view. View controllers set and clear it when they load or drop their view.
void setOwningController(UIView& view, const Weak<UIResponder>& controller);
Ref<UIResponder> owningController(const UIView& view);

// Writes a picture of a view as a PNG. The renderer sits above this library
// and installs it; until then UIView::snapshotPNG fails.
using ViewSnapshotHook = bool (*)(const Ref<UIView>& view, const std::string& path);
void setViewSnapshotHook(ViewSnapshotHook hook);
ViewSnapshotHook viewSnapshotHook();

// Runs around layoutSubviews of a controller's root view (`before` true,
// then false), so the controller hears viewWillLayoutSubviews and
// viewDidLayoutSubviews. The controller layer installs it.
using ControllerLayoutHook = void (*)(UIResponder& controller, bool before);
void setControllerLayoutHook(ControllerLayoutHook hook);
ControllerLayoutHook controllerLayoutHook();
}  // namespace platform::detail

enum class UIViewContentMode : int64_t {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

// Which margins and sizes follow the superview's bounds size; combinable
// with |.
enum UIViewAutoresizing : uint32_t {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1u << 0,
    UIViewAutoresizingFlexibleWidth = 1u << 1,
    UIViewAutoresizingFlexibleRightMargin = 1u << 2,
    UIViewAutoresizingFlexibleTopMargin = 1u << 3,
    UIViewAutoresizingFlexibleHeight = 1u << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1u << 5,
};
constexpr UIViewAutoresizing operator|(UIViewAutoresizing a, UIViewAutoresizing b) {
    return static_cast<UIViewAutoresizing>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

using UIAccessibilityTraits = uint64_t;

// intrinsicContentSize's "no size along this axis".
inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

// A view that draws its own content declares it, and the renderer gives it a
// backing store:  PF_CLASS(MyView, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
inline constexpr Sel kUIViewDrawRectSelector = "drawRect:";

class UIView : public UIResponder, public CALayerDelegate {
    PF_CLASS(UIView, UIResponder)
  public:
    UIView();
    ~UIView() override;

    virtual void initWithFrame(CGRect frame);
    // initWithFrame with a zero frame (a window: the screen's bounds).
    virtual void init() { initWithFrame(CGRectZero); }

    const Ref<CALayer>& layer() const { return layer_; }

    // ---- Geometry (stored on the layer) ----
    // The bounding box of the transformed bounds in the superview. Setting
    // it under a non-identity transform is logged and applied to the centre
    // and the bounds size.
    CGRect frame() const { return layer_->frame(); }
    void setFrame(CGRect frame);
    CGRect bounds() const { return layer_->bounds(); }
    void setBounds(CGRect bounds);
    CGPoint center() const { return layer_->position(); }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return layer_->affineTransform(); }
    void setTransform(const CGAffineTransform& transform);

    // ---- Appearance and flags ----
    CGFloat alpha() const { return layer_->opacity(); }
    void setAlpha(CGFloat alpha);
    bool isHidden() const { return layer_->isHidden(); }
    // Virtual so a view that reserves room elsewhere (a load-more footer's
    // inset) can give it back when hidden.
    virtual void setHidden(bool hidden);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color);
    // Its own tint, else the nearest ancestor's, else the system blue.
    UIColor tintColor() const;
    void setTintColor(std::optional<UIColor> color);
    // Called on the view and its subviews when setTintColor changes the
    // tint they inherit, so views that draw in it can redraw.
    virtual void tintColorDidChange() {}
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips);
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode);
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag);
    // This view or the first one below it (depth first, in subview order)
    // whose tag is `tag`.
    Ref<UIView> viewWithTag(int64_t tag);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive);
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled);
    UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(UIViewAutoresizing mask);
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes);
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);

    // ---- Tree ----
    Ref<UIView> superview() const { return superview_.lock(); }
    const std::vector<Ref<UIView>>& subviews() const { return subviews_; }
    // The window at the root of this view's tree, or nullptr.
    Ref<UIWindow> window() const;
    // Puts `view` in front of the other subviews, taking it from its old
    // superview. nullptr, this view or an ancestor is refused.
    void addSubview(const Ref<UIView>& view);
    // `index` is clamped to the number of subviews.
    void insertSubviewAtIndex(const Ref<UIView>& view, size_t index);
    // Next to `sibling`; a sibling that is not a subview puts `view` in front.
    void insertSubviewAboveSubview(const Ref<UIView>& view, const Ref<UIView>& sibling);
    void insertSubviewBelowSubview(const Ref<UIView>& view, const Ref<UIView>& sibling);
    void bringSubviewToFront(const Ref<UIView>& view);
    void sendSubviewToBack(const Ref<UIView>& view);
    void removeFromSuperview();
    // True for the view itself too.
    bool isDescendantOfView(const Ref<UIView>& view) const;

    // Hooks, called around every change of superview or window.
    virtual void willMoveToSuperview(const Ref<UIView>& newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(const Ref<UIWindow>& newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(const Ref<UIView>& subview) {}
    virtual void willRemoveSubview(const Ref<UIView>& subview) {}

    // ---- Layout ----
    // Runs in the layout pass, after this view's frame is set and before
    // its subviews are laid out.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view if it is marked, then its subviews, top-down.
    void layoutIfNeeded();
    // The size that fits `size`; by default the current size.
    virtual CGSize sizeThatFits(CGSize size) const { return bounds().size; }
    void sizeToFit();
    virtual CGSize intrinsicContentSize() const {
        return CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric);
    }
    // Forgets the intrinsic size constraints were solved with, and marks
    // layout.
    void invalidateIntrinsicContentSize();
    // The window's insets where they overlap this view; zero outside a window.
    virtual UIEdgeInsets safeAreaInsets() const;

    // ---- Auto layout (UIViewConstraints.cpp) ----
    // The constraints installed on this view. Each layout pass first solves
    // the constraints of the whole tree and sets the frames of the views
    // that do not translate their autoresizing mask, so a superview's
    // layoutSubviews sees its subviews placed.
    const std::vector<Ref<NSLayoutConstraint>>& constraints() const;
    // Installs here, taking it from the view it was on; refused and logged
    // when an item is neither this view nor below it.
    void addConstraint(const Ref<NSLayoutConstraint>& constraint);
    void addConstraints(const std::vector<Ref<NSLayoutConstraint>>& constraints);
    void removeConstraint(const Ref<NSLayoutConstraint>& constraint);
    void removeConstraints(const std::vector<Ref<NSLayoutConstraint>>& constraints);
    // How strongly the view keeps to its intrinsic size: not growing past
    // it (hugging, 250) and not shrinking below it (compression, 750).
    UILayoutPriority contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentHuggingPriority(UILayoutPriority priority, UILayoutConstraintAxis axis);
    UILayoutPriority contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentCompressionResistancePriority(UILayoutPriority priority,
                                                 UILayoutConstraintAxis axis);
    // The size the constraints of this view's subtree give it, alone and at
    // (0, 0), with its width drawn to target.width at `horizontal` and its
    // height to target.height at `vertical`. Frames are left as they are.
    CGSize systemLayoutSizeFittingSize(
        CGSize target, UILayoutPriority horizontal = UILayoutPriorityFittingSizeLevel,
        UILayoutPriority vertical = UILayoutPriorityFittingSizeLevel);
    // For views whose intrinsic height follows their width (wrapping text):
    // the height at `width`. Layout solves, asks again at the solved width,
    // and solves once more when the answer differs.
    virtual std::optional<CGFloat> intrinsicHeightForWidth(CGFloat width) const {
        return std::nullopt;
    }

    // ---- Drawing ----
    // Draws the view's content into the current context (views that draw
    // declare kUIViewDrawRectSelector).
    virtual void drawRect(CGRect rect) {}
    void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect);
    bool needsDisplay() const { return layer_->needsDisplay(); }
    CGFloat contentScaleFactor() const { return layer_->contentsScale(); }
    void setContentScaleFactor(CGFloat scale);
    // Writes the view, laid out, as a PNG of its bounds at the screen's scale
    // (the folder must exist). False, with an error logged, when the
    // renderer is not installed; false when the file cannot be written.
    [[nodiscard]] bool snapshotPNG(const std::string& path);

    // ---- Coordinates and hits ----
    // nullptr stands for this view's window (or the root of its tree).
    CGPoint convertPointToView(CGPoint point, const Ref<UIView>& view) const;
    CGPoint convertPointFromView(CGPoint point, const Ref<UIView>& view) const;
    CGRect convertRectToView(CGRect rect, const Ref<UIView>& view) const;
    CGRect convertRectFromView(CGRect rect, const Ref<UIView>& view) const;
    // The deepest visible, interactive view containing `point` (in this
    // view's space), front to back; nullptr when this view is hidden,
    // fainter than 0.01, not interactive, refusing touches while it
    // animates, or the point is outside it.
    virtual Ref<UIView> hitTest(CGPoint point, UIEvent* event);
    // Inside the bounds (min edges inclusive, max exclusive).
    virtual bool pointInside(CGPoint point, UIEvent* event) const;

    // ---- Gesture recognisers (owned by the view; see UIGestureRecognizer) ----
    const std::vector<Ref<UIGestureRecognizer>>& gestureRecognizers() const {
        return gestureRecognizers_;
    }
    // Takes `recognizer` from the view it was on.
    void addGestureRecognizer(const Ref<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const Ref<UIGestureRecognizer>& recognizer);
    // Asked of the view a recogniser's touch landed on, just before the
    // recogniser begins or recognises; NO makes it fail instead.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) { return true; }

    // Resigns the first responder if it is this view or below it; true when
    // it resigned. With `force` a text input's delegate is not asked whether
    // editing may end.
    bool endEditing(bool force);

    // ---- Block animations (UIViewAnimation.cpp) ----
    // Inside `animations`, setting frame, bounds, center, transform, alpha or
    // backgroundColor sets the model value at once and animates the layer
    // from the old value (an ease-in-ease-out CABasicAnimation per change,
    // all under one CATransaction, after `delay`). `completion` gets true
    // when every one of them ran to its end, false when one was removed or
    // replaced; with nothing to animate or no duration it runs on the next
    // main-queue turn with true.
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = nullptr);
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool)> completion);
    // Changes made in `actions` are not animated, even inside an animation
    // block.
    static void performWithoutAnimation(const std::function<void()>& actions);
    // True while an animation that does not allow user interaction runs on
    // this view; hitTest passes over such a view.
    bool isRefusingInteractionForAnimation() const;

    // ---- Accessibility (automation finds views by these) ----
    bool isAccessibilityElement() const { return isAccessibilityElement_; }
    void setIsAccessibilityElement(bool value);
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label);
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier);
    UIAccessibilityTraits accessibilityTraits() const { return accessibilityTraits_; }
    void setAccessibilityTraits(UIAccessibilityTraits traits);
    const std::string& accessibilityValue() const { return accessibilityValue_; }
    void setAccessibilityValue(std::string value);

    // ---- Responder ----
    Ref<UIResponder> nextResponder() const override;
    bool becomeFirstResponder() override;

    // Class, address, frame and the flags that differ from the defaults.
    std::string description() const override;

    // ---- CALayerDelegate ----
    void displayLayer(CALayer& layer) override;
    void layerBoundsSizeDidChange(CALayer& layer, CGSize oldSize) override;

  protected:
    // Default for userInteractionEnabled (labels and image views say no).
    void setDefaultUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

  private:
    friend void platform::detail::setOwningController(UIView& view,
                                                      const Weak<UIResponder>& controller);
    friend Ref<UIResponder> platform::detail::owningController(const UIView& view);
    friend platform::detail::ViewConstraintState& platform::detail::constraintState(UIView& view);
    friend const platform::detail::ViewConstraintState* platform::detail::constraintStateIfAny(
        const UIView& view);

    Ref<UIView> self() const;
    Ref<UIView> rootView() const;
    bool mayAdopt(const Ref<UIView>& view) const;
    // Moves `view` into subviews_ at `index` with every hook, from wherever
    // it was.
    void adopt(const Ref<UIView>& view, size_t index);
    void placeLayer(const Ref<UIView>& view);
    void autoresizeSubviews(CGSize oldSize);
    void applyAutoresizing(CGSize oldSize, CGSize newSize);
    static void notifyWillMoveToWindow(const Ref<UIView>& view, const Ref<UIWindow>& window);
    static void notifyDidMoveToWindow(const Ref<UIView>& view);
    const CALayer* layerForConversion(const Ref<UIView>& view) const;
    // Animates a change the setter just made to the model, when inside an
    // animation block.
    void animateChange(const char* keyPath, const CAAnimationValue& from,
                       const CAAnimationValue& to);

    Ref<CALayer> layer_;
    Weak<UIView> superview_;
    std::vector<Ref<UIView>> subviews_;
    Weak<UIResponder> controller_;
    std::shared_ptr<platform::detail::ViewConstraintState> constraintState_;
    std::vector<Ref<UIGestureRecognizer>> gestureRecognizers_;

    bool opaque_ = true;
    std::optional<UIColor> backgroundColor_;
    std::optional<UIColor> tintColor_;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleToFill;
    int64_t tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool multipleTouchEnabled_ = false;
    UIViewAutoresizing autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool translatesMask_ = true;
    bool needsLayout_ = true;
    bool inLayout_ = false;

    bool isAccessibilityElement_ = false;
    std::string accessibilityLabel_;
    std::string accessibilityIdentifier_;
    UIAccessibilityTraits accessibilityTraits_ = 0;
    std::string accessibilityValue_;
    // Keys of the running block animations that refuse touches.
    std::vector<std::string> interactionRefusingAnimations_;
};
