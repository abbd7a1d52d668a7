/*
 * Keeps a layer's geometry, appearance and place in the layer tree, and converts coordinates
 * between layers. Setters that go through PF_LAYER_MUTATOR store plain state, some after limiting
 * it, and tell the delegate when the bounds size changes. A parent holds strong references to its
 * sublayers while a child refers back weakly, so moving a layer means keeping it alive, detaching
 * it and then inserting it, in that order. Conversions go through the space outside the topmost
 * layer. Drawing is left to the delegate's displayLayer and to a process-wide render hook that has
 * to be installed before renderInContext can draw.
 */
#include "QuartzCore/CALayer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Core/MainThreadChecker.h"
#include "QuartzCore/CALayerAnimations.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "Core/NSAssertionHandler.h"
#include "Foundation/NSLog.h"

// Mutators drop the call off the main thread (after reporting it).
#define PF_LAYER_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
// Gives the upright box around the transformed corners, so a rotated rectangle comes back larger
// than it was: a 10 by 10 square turned by 45° yields a box about 14.1 on each side.
CGRect boundingBox(CGRect rect, const CGAffineTransform& t) {
    return CGRectApplyAffineTransform(rect, t);
}
}  // namespace

namespace platform::detail {
namespace {
// Constant-initialised, so a renderer installing itself during static
// initialisation cannot run before it.
std::atomic<LayerRenderHook> gLayerRenderHook{nullptr};
}  // namespace

void setLayerRenderHook(LayerRenderHook hook) {
    // One hook serves the whole process. A later call replaces the earlier hook, and storing null
    // makes renderInContext log and draw nothing.
    gLayerRenderHook.store(hook);
}
LayerRenderHook layerRenderHook() {
    return gLayerRenderHook.load();
}
}  // namespace platform::detail

CALayer::CALayer() = default;
CALayer::~CALayer() = default;

// ---- Geometry ----

void CALayer::setBounds(CGRect bounds) {
    PF_LAYER_MUTATOR("CALayer.setBounds");
    // The old size is saved before the store and the delegate is called after it, so the delegate
    // can compare the old size with the new one already in place. A change of origin alone is not
    // reported.
    const CGSize old = bounds_.size;
    bounds_ = bounds;
    if (old != bounds.size && delegate_) delegate_->layerBoundsSizeDidChange(*this, old);
}

void CALayer::setPosition(CGPoint position) {
    PF_LAYER_MUTATOR("CALayer.setPosition");
    position_ = position;
}

void CALayer::setAnchorPoint(CGPoint anchorPoint) {
    PF_LAYER_MUTATOR("CALayer.setAnchorPoint");
    anchorPoint_ = anchorPoint;
}

void CALayer::setTransform(const CATransform3D& transform) {
    PF_LAYER_MUTATOR("CALayer.setTransform");
    transform_ = transform;
}

CGAffineTransform CALayer::affineTransform() const {
    return CATransform3DGetAffineTransform(transform_);
}

void CALayer::setAffineTransform(const CGAffineTransform& transform) {
    PF_LAYER_MUTATOR("CALayer.setAffineTransform");
    transform_ = CATransform3DMakeAffineTransform(transform);
}

void CALayer::setZPosition(CGFloat z) {
    PF_LAYER_MUTATOR("CALayer.setZPosition");
    zPosition_ = z;
}

// Derived on each call rather than stored. With size 100 by 50, anchor (0.5, 0.5), position (200,
// 100) and no transform, the local box starts at (−50, −25) and the frame is (150, 75, 100, 50).
// The bounds origin plays no part, so scrolling the content does not move the frame.
CGRect CALayer::frame() const {
    const CGSize size = bounds_.size;
    // The bounds placed with the anchor point at the origin, transformed
    // about it, then moved to the position.
    const CGRect local = CGRectMake(-anchorPoint_.x * size.width, -anchorPoint_.y * size.height,
                                    size.width, size.height);
    const CGRect box = boundingBox(local, affineTransform());
    return CGRectOffset(box, position_.x, position_.y);
}

void CALayer::setFrame(CGRect frame) {
    PF_LAYER_MUTATOR("CALayer.setFrame");
    // Turns negative sizes around first: x = 10 with width −4 becomes x = 6 with width 4, so a
    // negative size never reaches the bounds.
    const CGRect f = CGRectStandardize(frame);
    const CGSize old = bounds_.size;
    // Reverses frame() for an identity transform: (150, 75, 100, 50) with anchor (0.5, 0.5) gives
    // position (200, 100). The transform is not consulted, and the bounds origin stays as it was.
    position_ = CGPointMake(f.origin.x + anchorPoint_.x * f.size.width,
                            f.origin.y + anchorPoint_.y * f.size.height);
    bounds_.size = f.size;
    if (old != f.size && delegate_) delegate_->layerBoundsSizeDidChange(*this, old);
}

CGAffineTransform CALayer::transformToSuperlayer() const {
    const CGSize size = bounds_.size;
    // Unlike frame(), this includes the bounds origin, because points inside the layer are
    // measured from it. A bounds origin of (0, 20) therefore shifts the content up by 20 in the
    // superlayer.
    const CGPoint anchor = CGPointMake(bounds_.origin.x + anchorPoint_.x * size.width,
                                       bounds_.origin.y + anchorPoint_.y * size.height);
    CGAffineTransform t = CGAffineTransformMakeTranslation(-anchor.x, -anchor.y);
    t = CGAffineTransformConcat(t, affineTransform());
    return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(position_.x, position_.y));
}

CGAffineTransform CALayer::transformToRoot() const {
    CGAffineTransform t = transformToSuperlayer();
    // CGAffineTransformConcat applies its first argument first, so each ancestor goes on the right
    // as the walk moves outwards. The topmost layer's own transform is included, so the result is
    // in the space around that layer, not inside it.
    for (auto up = superlayer(); up; up = up->superlayer())
        t = CGAffineTransformConcat(t, up->transformToSuperlayer());
    return t;
}

// Goes out to the root space and back in through the inverse of the target's transform. A null
// `layer` stops at the root space. The two layers need no common ancestor; their root spaces are
// then taken to be the same.
CGPoint CALayer::convertPointToLayer(CGPoint point, const CALayer* layer) const {
    if (layer == this) return point;
    const CGPoint root = CGPointApplyAffineTransform(point, transformToRoot());
    if (!layer) return root;
    return CGPointApplyAffineTransform(root, CGAffineTransformInvert(layer->transformToRoot()));
}

CGPoint CALayer::convertPointFromLayer(CGPoint point, const CALayer* layer) const {
    if (layer == this) return point;
    const CGPoint root =
        layer ? CGPointApplyAffineTransform(point, layer->transformToRoot()) : point;
    return CGPointApplyAffineTransform(root, CGAffineTransformInvert(transformToRoot()));
}

CGRect CALayer::convertRectToLayer(CGRect rect, const CALayer* layer) const {
    if (layer == this) return rect;
    CGAffineTransform t = transformToRoot();
    // The matrices are joined before the box is taken. Boxing once on the way out and again on the
    // way in would enlarge a rectangle between two equally rotated layers, although their
    // rotations cancel.
    if (layer) t = CGAffineTransformConcat(t, CGAffineTransformInvert(layer->transformToRoot()));
    return boundingBox(rect, t);
}

CGRect CALayer::convertRectFromLayer(CGRect rect, const CALayer* layer) const {
    if (layer == this) return rect;
    CGAffineTransform t = layer ? layer->transformToRoot() : CGAffineTransformIdentity;
    t = CGAffineTransformConcat(t, CGAffineTransformInvert(transformToRoot()));
    return boundingBox(rect, t);
}

// ---- Appearance ----

void CALayer::setHidden(bool hidden) {
    PF_LAYER_MUTATOR("CALayer.setHidden");
    hidden_ = hidden;
}

void CALayer::setOpacity(float opacity) {
    PF_LAYER_MUTATOR("CALayer.setOpacity");
    // Animated values arrive here as well, so a spring that overshoots to 1.05 is stored as 1.
    opacity_ = std::clamp(opacity, 0.0f, 1.0f);
}

void CALayer::setBackgroundColor(std::optional<CGColor> color) {
    PF_LAYER_MUTATOR("CALayer.setBackgroundColor");
    backgroundColor_ = color;
}

void CALayer::setCornerRadius(CGFloat radius) {
    PF_LAYER_MUTATOR("CALayer.setCornerRadius");
    cornerRadius_ = radius;
}

void CALayer::setMasksToBounds(bool masks) {
    PF_LAYER_MUTATOR("CALayer.setMasksToBounds");
    masksToBounds_ = masks;
}

void CALayer::setMask(Ref<CALayer> mask) {
    PF_LAYER_MUTATOR("CALayer.setMask");
    // A layer that is its own mask would hold a strong reference to itself and never be freed.
    if (mask.get() == this) return;
    // A mask is drawn on its own, never as part of a tree.
    if (mask) mask->removeFromSuperlayer();
    mask_ = std::move(mask);
}

void CALayer::setBorderWidth(CGFloat width) {
    PF_LAYER_MUTATOR("CALayer.setBorderWidth");
    borderWidth_ = std::max<CGFloat>(0, width);
}

void CALayer::setBorderColor(std::optional<CGColor> color) {
    PF_LAYER_MUTATOR("CALayer.setBorderColor");
    borderColor_ = color;
}

void CALayer::setShadowColor(std::optional<CGColor> color) {
    PF_LAYER_MUTATOR("CALayer.setShadowColor");
    shadowColor_ = color;
}

void CALayer::setShadowOpacity(float opacity) {
    PF_LAYER_MUTATOR("CALayer.setShadowOpacity");
    shadowOpacity_ = std::clamp(opacity, 0.0f, 1.0f);
}

void CALayer::setShadowRadius(CGFloat radius) {
    PF_LAYER_MUTATOR("CALayer.setShadowRadius");
    shadowRadius_ = std::max<CGFloat>(0, radius);
}

void CALayer::setShadowOffset(CGSize offset) {
    PF_LAYER_MUTATOR("CALayer.setShadowOffset");
    shadowOffset_ = offset;
}

void CALayer::setShadowPath(CGPathRef path) {
    PF_LAYER_MUTATOR("CALayer.setShadowPath");
    shadowPath_ = std::move(path);
}

// ---- Contents ----

void CALayer::setContents(CGImageRef image) {
    PF_LAYER_MUTATOR("CALayer.setContents");
    contents_ = std::move(image);
}

void CALayer::setContentsScale(CGFloat scale) {
    PF_LAYER_MUTATOR("CALayer.setContentsScale");
    // Zero and negative scales are ignored and the previous scale stays in force.
    if (scale > 0) contentsScale_ = scale;
}

void CALayer::setContentsGravity(std::string_view gravity) {
    PF_LAYER_MUTATOR("CALayer.setContentsGravity");
    contentsGravity_ = std::string(gravity);
}

// ---- Tree ----

bool CALayer::isDescendantOf(const CALayer* ancestor) const {
    // The walk starts at the layer itself, so a layer counts as its own descendant. mayInsert
    // depends on that to refuse adding a layer to itself.
    if (!ancestor) return false;
    for (const CALayer* l = this; l;) {
        if (l == ancestor) return true;
        auto up = l->superlayer_.lock();
        l = up.get();
    }
    return false;
}

// Has to run before anything is detached, so that a refused insertion leaves both trees as they
// were. A null layer is refused quietly, a cycle with an assertion.
bool CALayer::mayInsert(const Ref<CALayer>& layer) const {
    if (!layer) return false;
    // A cycle would make the tree own itself.
    if (isDescendantOf(layer.get())) {
        NSAssert(false, "cannot add a layer to itself or to one of its sublayers");
        return false;
    }
    return true;
}

// Erasing the entry may release the last strong reference to this layer, and superlayer_ is still
// written afterwards. Callers must hold a reference of their own across the call.
void CALayer::detachFromSuperlayer() {
    auto parent = superlayer_.lock();
    if (!parent) return;
    auto& list = parent->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const Ref<CALayer>& l) { return l.get() == this; }),
               list.end());
    superlayer_.reset();
}

void CALayer::insertAt(const Ref<CALayer>& layer, size_t index) {
    // Keep the layer alive while it moves: its old parent may hold the only
    // strong reference.
    Ref<CALayer> keep = layer;
    keep->detachFromSuperlayer();
    // Clamped after the detach, since a layer that moves within the same parent has just shortened
    // the list.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    // The back reference comes from shared_from_this, so the parent must itself be owned by a Ref
    // before it can take sublayers.
    keep->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
}

void CALayer::addSublayer(const Ref<CALayer>& layer) {
    PF_LAYER_MUTATOR("CALayer.addSublayer");
    if (!mayInsert(layer)) return;
    Ref<CALayer> keep = layer;
    // Detaching first makes the size below count without the layer: adding A again to [A, B, C]
    // inserts at 2 and gives [B, C, A]. The detach inside insertAt then finds no parent and does
    // nothing.
    keep->detachFromSuperlayer();
    insertAt(keep, sublayers_.size());
}

void CALayer::insertSublayerAtIndex(const Ref<CALayer>& layer, size_t index) {
    PF_LAYER_MUTATOR("CALayer.insertSublayerAtIndex");
    if (!mayInsert(layer)) return;
    Ref<CALayer> keep = layer;
    keep->detachFromSuperlayer();
    // The index refers to the list after removal: moving A to index 1 in [A, B, C] gives [B, A,
    // C].
    insertAt(keep, index);
}

namespace {
// The index of `sibling` among `list`, or npos.
size_t indexOf(const std::vector<Ref<CALayer>>& list, const CALayer* sibling) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == sibling) return i;
    return std::string::npos;
}
}  // namespace

void CALayer::insertSublayerBelow(const Ref<CALayer>& layer, const CALayer* sibling) {
    PF_LAYER_MUTATOR("CALayer.insertSublayerBelow");
    if (!mayInsert(layer) || layer.get() == sibling) return;
    Ref<CALayer> keep = layer;
    keep->detachFromSuperlayer();
    // Looked up after the detach because removal shifts the siblings. To put A below C in [A, B,
    // C], the list is first [B, C], C is at 1, and the result is [B, A, C]; an index taken earlier
    // would be 2 and leave A on top.
    const size_t at = indexOf(sublayers_, sibling);
    // A sibling that is null or not among the sublayers puts the layer at the end, in front of the
    // others.
    insertAt(keep, at == std::string::npos ? sublayers_.size() : at);
}

void CALayer::insertSublayerAbove(const Ref<CALayer>& layer, const CALayer* sibling) {
    PF_LAYER_MUTATOR("CALayer.insertSublayerAbove");
    if (!mayInsert(layer) || layer.get() == sibling) return;
    Ref<CALayer> keep = layer;
    keep->detachFromSuperlayer();
    const size_t at = indexOf(sublayers_, sibling);
    // One past the sibling: A above B in [A, B, C] finds B at 0 in [B, C] and inserts at 1.
    insertAt(keep, at == std::string::npos ? sublayers_.size() : at + 1);
}

void CALayer::removeFromSuperlayer() {
    PF_LAYER_MUTATOR("CALayer.removeFromSuperlayer");
    // The parent may hold the last reference to this layer.
    auto keep = shared_from_this();
    detachFromSuperlayer();
}

// ---- Display ----

void CALayer::setNeedsDisplay() {
    PF_LAYER_MUTATOR("CALayer.setNeedsDisplay");
    needsDisplay_ = true;
}

void CALayer::setNeedsDisplayInRect(CGRect rect) {
    PF_LAYER_MUTATOR("CALayer.setNeedsDisplayInRect");
    // Content is redrawn whole; an empty rectangle dirties nothing.
    if (!CGRectIsEmpty(rect)) needsDisplay_ = true;
}

void CALayer::displayIfNeeded() {
    PF_LAYER_MUTATOR("CALayer.displayIfNeeded");
    if (!needsDisplay_) return;
    // Cleared before the delegate runs, so a setNeedsDisplay made during displayLayer survives for
    // the next pass. Without a delegate the request is simply used up.
    needsDisplay_ = false;
    if (delegate_) delegate_->displayLayer(*this);
}

// Wiring, not appearance: a view sets and clears it from its constructor and
// destructor, which must work wherever the view is made or released.
void CALayer::setDelegate(CALayerDelegate* delegate) {
    // The layer checks the delegate for null and nothing more, so a delegate must clear itself
    // here before it is destroyed.
    delegate_ = delegate;
}

std::string CALayer::description() const {
    const CGRect f = frame();
    // snprintf cuts longer text to fit, so an unusually long class name shortens the description
    // instead of overrunning the buffer.
    char buf[160];
    std::snprintf(buf, sizeof buf, "<%s: %p; frame = (%g %g; %g %g)>",
                  std::string(objcClass().name()).c_str(), static_cast<const void*>(this),
                  f.origin.x, f.origin.y, f.size.width, f.size.height);
    return buf;
}

void CALayer::renderInContext(CGContext& context) {
    // Read once into a local, so the hook that is tested is the one called even if another is
    // installed meanwhile.
    const auto hook = platform::detail::layerRenderHook();
    if (!hook) {
        NSLog("CALayer.renderInContext: no renderer is installed; nothing drawn");
        return;
    }
    // A layer lives in a Ref (alloc); one that does not cannot be shared.
    Ref<CALayer> self = std::static_pointer_cast<CALayer>(weak_from_this().lock());
    // The strong reference keeps the layer alive for the whole drawing call. A layer that no Ref
    // owns yields null here and is skipped without a log line.
    if (self) hook(self, context);
}
