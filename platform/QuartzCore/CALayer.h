#pragma once
// The layer model: geometry, appearance and the layer tree. Layers hold
// their sublayers strongly and their superlayer weakly. Drawing is the
// renderer's job; a layer only records what to draw and whether its drawn
// content is stale.
//
// Geometry follows the device: `position` is where the `anchorPoint` (a
// unit point of the bounds, 0.5/0.5 by default) sits in the superlayer,
// `bounds.origin` shifts the sublayers' coordinate space, and `frame` is
// derived: the bounding box of the bounds after `transform`.
//
// Every mutator belongs to the main thread; off it the call is reported to
// MainThreadChecker and dropped.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CATransform3D.h"
#include "CoreGraphics/CGColor.h"

class CALayer;
class CAAnimation;
// Images and paths are immutable and shared; their headers are needed only
// where they are made or drawn.
class CGImage;
class CGPath;
class CGContext;

namespace platform::detail {
class LayerAnimations;
// Draws a layer tree into a context. The renderer sits above this library,
// so it hands its drawing function down at start-up; until then
// renderInContext has nothing to draw with.
using LayerRenderHook = void (*)(const Ref<CALayer>& layer, CGContext& context);
void setLayerRenderHook(LayerRenderHook hook);
LayerRenderHook layerRenderHook();
}  // namespace platform::detail

// Told about the layer's display and size changes; a view is its layer's
// delegate. Not retained by the layer: its owner clears it before dying.
class CALayerDelegate {
  public:
    virtual ~CALayerDelegate() = default;
    // Fills the layer's content when display() runs on a stale layer.
    virtual void displayLayer(CALayer& layer) {}
    // The bounds size changed from `oldSize`.
    virtual void layerBoundsSizeDidChange(CALayer& layer, CGSize oldSize) {}
};

// How `contents` is placed in the bounds.
using CALayerContentsGravity = std::string_view;
inline constexpr CALayerContentsGravity kCAGravityCenter = "center";
inline constexpr CALayerContentsGravity kCAGravityTop = "top";
inline constexpr CALayerContentsGravity kCAGravityBottom = "bottom";
inline constexpr CALayerContentsGravity kCAGravityLeft = "left";
inline constexpr CALayerContentsGravity kCAGravityRight = "right";
inline constexpr CALayerContentsGravity kCAGravityTopLeft = "topLeft";
inline constexpr CALayerContentsGravity kCAGravityTopRight = "topRight";
inline constexpr CALayerContentsGravity kCAGravityBottomLeft = "bottomLeft";
inline constexpr CALayerContentsGravity kCAGravityBottomRight = "bottomRight";
inline constexpr CALayerContentsGravity kCAGravityResize = "resize";
inline constexpr CALayerContentsGravity kCAGravityResizeAspect = "resizeAspect";
inline constexpr CALayerContentsGravity kCAGravityResizeAspectFill = "resizeAspectFill";

class CALayer : public NSObject {
    PF_CLASS(CALayer, NSObject)
  public:
    CALayer();
    ~CALayer() override;

    // ---- Geometry ----
    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(CGPoint anchorPoint);
    CATransform3D transform() const { return transform_; }
    void setTransform(const CATransform3D& transform);
    // The flat part of `transform`.
    CGAffineTransform affineTransform() const;
    void setAffineTransform(const CGAffineTransform& transform);
    CGFloat zPosition() const { return zPosition_; }
    void setZPosition(CGFloat z);
    // The bounding box of the transformed bounds, in the superlayer's space.
    CGRect frame() const;
    // Sets the bounds size and the position so that an untransformed layer
    // covers `frame`; under a transform the same size and anchor position
    // are applied and the transform is kept.
    void setFrame(CGRect frame);

    // Maps points of this layer's space (bounds coordinates) into the
    // superlayer's space.
    CGAffineTransform transformToSuperlayer() const;
    // Conversions between the spaces of two layers of one tree, through
    // every transform and bounds origin on the way. nullptr stands for the
    // space the root of this layer's tree is placed in.
    CGPoint convertPointToLayer(CGPoint point, const CALayer* layer) const;
    CGPoint convertPointFromLayer(CGPoint point, const CALayer* layer) const;
    // The bounding box of the converted corners.
    CGRect convertRectToLayer(CGRect rect, const CALayer* layer) const;
    CGRect convertRectFromLayer(CGRect rect, const CALayer* layer) const;

    // ---- Appearance ----
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    const std::optional<CGColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<CGColor> color);
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat radius);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // A layer whose alpha masks this one; it belongs to no tree.
    const Ref<CALayer>& mask() const { return mask_; }
    void setMask(Ref<CALayer> mask);
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat width);
    const std::optional<CGColor>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<CGColor> color);
    const std::optional<CGColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<CGColor> color);
    float shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(float opacity);
    CGFloat shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(CGFloat radius);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);
    const Ref<const CGPath>& shadowPath() const { return shadowPath_; }
    void setShadowPath(Ref<const CGPath> path);

    // ---- Contents ----
    const Ref<const CGImage>& contents() const { return contents_; }
    void setContents(Ref<const CGImage> image);
    CGFloat contentsScale() const { return contentsScale_; }
    void setContentsScale(CGFloat scale);
    const std::string& contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(std::string_view gravity);

    // ---- Tree ----
    const std::vector<Ref<CALayer>>& sublayers() const { return sublayers_; }
    Ref<CALayer> superlayer() const { return superlayer_.lock(); }
    // Appends `layer` (taking it from its old superlayer). nullptr, this
    // layer or one of its ancestors is refused.
    void addSublayer(const Ref<CALayer>& layer);
    // `index` is clamped to the number of sublayers.
    void insertSublayerAtIndex(const Ref<CALayer>& layer, size_t index);
    // Next to `sibling`; a sibling that is not a sublayer appends.
    void insertSublayerBelow(const Ref<CALayer>& layer, const CALayer* sibling);
    void insertSublayerAbove(const Ref<CALayer>& layer, const CALayer* sibling);
    void removeFromSuperlayer();
    // True for this layer and every layer below it.
    bool isDescendantOf(const CALayer* ancestor) const;

    // ---- Display ----
    void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect);
    bool needsDisplay() const { return needsDisplay_; }
    // Asks the delegate to fill the layer when its content is stale.
    void displayIfNeeded();
    // Draws this layer and its sublayers into `context`, the layer's bounds
    // mapped onto the context's user space. Without the renderer linked and
    // installed it logs an error and draws nothing.
    void renderInContext(CGContext& context);

    CALayerDelegate* delegate() const { return delegate_; }
    void setDelegate(CALayerDelegate* delegate);

    // ---- Animations (the engine is QuartzCore/CALayerAnimations.h) ----
    // Stores a copy of `anim` under `key` (empty: a unique key); one
    // already under the key stops unfinished. nullptr is ignored.
    void addAnimation(const Ref<CAAnimation>& anim, const std::string& key = {});
    Ref<CAAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const;
    // A copy of this layer's model, sharing its sublayers and without a
    // delegate, with the animations' values at the clock's now applied.
    Ref<CALayer> presentationLayer() const;
    platform::detail::LayerAnimations& animationEngine();

    std::string description() const override;

  protected:
    // Copies what is drawn onto `to` (of the same class); subclasses with
    // drawn state of their own extend it.
    virtual void copyModelTo(CALayer& to) const;

  private:
    bool mayInsert(const Ref<CALayer>& layer) const;
    void insertAt(const Ref<CALayer>& layer, size_t index);
    void detachFromSuperlayer();
    CGAffineTransform transformToRoot() const;

    CGRect bounds_ = CGRectZero;
    CGPoint position_ = CGPointZero;
    CGPoint anchorPoint_{0.5, 0.5};
    CATransform3D transform_ = CATransform3DIdentity;
    CGFloat zPosition_ = 0;

    bool hidden_ = false;
    float opacity_ = 1;
    std::optional<CGColor> backgroundColor_;
    CGFloat cornerRadius_ = 0;
    bool masksToBounds_ = false;
    Ref<CALayer> mask_;
    CGFloat borderWidth_ = 0;
    std::optional<CGColor> borderColor_ = CGColor::gray(0, 1);
    std::optional<CGColor> shadowColor_ = CGColor::gray(0, 1);
    float shadowOpacity_ = 0;
    CGFloat shadowRadius_ = 3;
    CGSize shadowOffset_{0, -3};
    Ref<const CGPath> shadowPath_;

    Ref<const CGImage> contents_;
    CGFloat contentsScale_ = 1;
    std::string contentsGravity_{kCAGravityResize};

    std::vector<Ref<CALayer>> sublayers_;
    Weak<CALayer> superlayer_;
    bool needsDisplay_ = false;
    CALayerDelegate* delegate_ = nullptr;
    std::unique_ptr<platform::detail::LayerAnimations> animations_;
};
