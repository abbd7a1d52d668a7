/*
 * Chooses which picture a view's layer holds and keeps it current. Changes to the images, the
 * highlight or the frame lists end in updateContents, which derives the layer's contents from the
 * state: the frame at frame_ while a sequence runs, otherwise the still image from shownImage.
 * Playback is a chain of single delayed calls, each of which advances frame_, refreshes the layer
 * and schedules the next. restartSequence begins or pauses that chain, and finishSequence ends it
 * once the repeat count is reached.
 */
#include "UIKit/UIImageView.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/Image/UIImageEffects.h"
#include "UIKit/UIWindow.h"

// Expands to an if without its semicolon, so the caller supplies it, and the bare return limits
// its use to void methods.
#define PF_IMAGE_VIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
// A missing image counts as zero by zero, so going from no image to a sized one is a change of
// size.
bool sameSize(const UIImageRef& a, const UIImageRef& b) {
    const CGSize sa = a ? a->size() : CGSizeZero;
    const CGSize sb = b ? b->size() : CGSizeZero;
    return sa.width == sb.width && sa.height == sb.height;
}
}  // namespace

UIImageView::UIImageView() {
    setDefaultUserInteractionEnabled(false);
}

void UIImageView::initWithImage(const UIImageRef& image) {
    initWithImage(image, nullptr);
}

// Writes the members directly instead of using the setters, so the layer is refreshed once, after
// both images are in place.
void UIImageView::initWithImage(const UIImageRef& image, const UIImageRef& highlightedImage) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.initWithImage");
    const CGSize size = image ? image->size() : CGSizeZero;
    initWithFrame(CGRectMake(0, 0, size.width, size.height));
    image_ = image;
    highlightedImage_ = highlightedImage;
    updateContents();
}

void UIImageView::setImage(UIImageRef image) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setImage");
    if (image == image_) return;
    // A copy, not a reference: shownImage returns a reference to a member, which the next
    // assignment may overwrite before the sizes are compared.
    const UIImageRef before = shownImage();
    image_ = std::move(image);
    // Layout is disturbed only when the shown size changes; swapping one 40 by 40 icon for another
    // just refreshes the layer.
    if (!sameSize(before, shownImage())) invalidateIntrinsicContentSize();
    updateContents();
}

void UIImageView::setHighlightedImage(UIImageRef image) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setHighlightedImage");
    if (image == highlightedImage_) return;
    const UIImageRef before = shownImage();
    highlightedImage_ = std::move(image);
    if (!sameSize(before, shownImage())) invalidateIntrinsicContentSize();
    updateContents();
}

void UIImageView::setHighlighted(bool highlighted) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setHighlighted");
    if (highlighted == highlighted_) return;
    const UIImageRef before = shownImage();
    highlighted_ = highlighted;
    if (!sameSize(before, shownImage())) invalidateIntrinsicContentSize();
    // The highlight may switch to a shorter frame list while the timer runs on. At frame 7 of 10,
    // a change to a list of 4 goes back to frame 0; at frame 2 the position is kept.
    if (frame_ >= 0 && frame_ >= int64_t(playedFrames().size())) frame_ = 0;
    updateContents();
}

// Highlighting without a highlighted image falls back to the ordinary one, so the view does not go
// blank.
const UIImageRef& UIImageView::shownImage() const {
    return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
}

CGSize UIImageView::sizeThatFits(CGSize) const {
    const UIImageRef& image = shownImage();
    return image ? image->size() : CGSizeZero;
}

CGSize UIImageView::intrinsicContentSize() const {
    const UIImageRef& image = shownImage();
    if (!image) return CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric);
    return image->size();
}

// Rebuilds the contents from the current state alone, so it may be called after any change. With
// no image, or a null entry in the frame list, the layer gets null contents and keeps its last
// scale.
void UIImageView::updateContents() {
    const auto& frames = playedFrames();
    const UIImageRef& image =
        frame_ >= 0 && frame_ < int64_t(frames.size()) ? frames[size_t(frame_)] : shownImage();
    CGImageRef pixels = image ? image->uprightCGImage() : nullptr;
    // A template shows only its shape, in the tint it finds now.
    if (pixels && image->renderingMode() == UIImageRenderingMode::AlwaysTemplate) {
        // If no tinted image comes back, the untinted upright pixels stay in use.
        if (UIImageRef tinted = platform::detail::imageByFillingShape(image, tintColor()))
            pixels = tinted->CGImage();
    }
    // An animated image without pixels of its own shows its first frame.
    if (!pixels && image && !image->images().empty() && image->images().front())
        pixels = image->images().front()->uprightCGImage();
    // The layer sizes its contents by its scale: an @2x image is half its
    // pixels in points.
    if (image) layer()->setContentsScale(image->scale());
    layer()->setContents(std::move(pixels));
}

// ---- Image sequences ----

const std::vector<UIImageRef>& UIImageView::playedFrames() const {
    return highlighted_ && !highlightedAnimationImages_.empty() ? highlightedAnimationImages_
                                                                : animationImages_;
}

// Replacing the list during playback starts the new one at its first frame. An empty list pauses
// but leaves animating_ set, so a later list with frames resumes by itself.
void UIImageView::setAnimationImages(std::vector<UIImageRef> images) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setAnimationImages");
    animationImages_ = std::move(images);
    restartSequence();
}

void UIImageView::setHighlightedAnimationImages(std::vector<UIImageRef> images) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setHighlightedAnimationImages");
    highlightedAnimationImages_ = std::move(images);
    restartSequence();
}

// Negative values become 0. The delay already running keeps its length; the new duration counts
// from the next scheduled frame.
void UIImageView::setAnimationDuration(double seconds) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setAnimationDuration");
    animationDuration_ = std::max(0.0, seconds);
}

void UIImageView::setAnimationRepeatCount(int64_t count) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setAnimationRepeatCount");
    animationRepeatCount_ = std::max<int64_t>(0, count);
}

// Without frames the call does nothing. Outside a window it only sets animating_, and
// didMoveToWindow begins the playback later. A call during playback starts over at the first
// frame.
void UIImageView::startAnimating() {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.startAnimating");
    if (playedFrames().empty()) return;
    animating_ = true;
    restartSequence();
}

void UIImageView::stopAnimating() {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.stopAnimating");
    animating_ = false;
    restartSequence();
}

// Leaving the window cancels the timer and shows the still image while animating_ stays set;
// entering one again plays from frame 0 with the cycle count cleared.
void UIImageView::didMoveToWindow() {
    restartSequence();
}

void UIImageView::didMoveToSuperview() {
    // A new ancestor may bring another tint.
    if (showsTemplate()) updateContents();
}

void UIImageView::tintColorDidChange() {
    if (showsTemplate()) updateContents();
}

bool UIImageView::showsTemplate() const {
    const UIImageRef& image = shownImage();
    return image && image->renderingMode() == UIImageRenderingMode::AlwaysTemplate;
}

void UIImageView::restartSequence() {
    // The old delay is cancelled first so that two chains never advance frame_ together.
    frameTimer_.cancel();
    cyclesPlayed_ = 0;
    const bool plays = animating_ && window() && !playedFrames().empty();
    frame_ = plays ? 0 : -1;
    updateContents();
    if (plays) scheduleNextFrame();
}

void UIImageView::scheduleNextFrame() {
    const size_t count = playedFrames().size();
    // Four frames in 2 seconds get 0.5 s each. With duration 0, 15 frames make a cycle of 15 / 30
    // = 0.5 s, which is a thirtieth of a second per frame.
    const double cycle = animationDuration_ > 0 ? animationDuration_ : double(count) / 30.0;
    // The closure holds the view weakly, so it adds no strong reference of its own and does
    // nothing if the view has gone.
    Weak<UIImageView> weak = std::static_pointer_cast<UIImageView>(shared_from_this());
    frameTimer_ = performAfterDelay(shared_from_this(), cycle / double(count), [weak] {
        auto me = weak.lock();
        if (!me || me->frame_ < 0) return;
        // The size is read afresh because the highlight may have swapped the list since this delay
        // was scheduled.
        const auto n = int64_t(me->playedFrames().size());
        if (++me->frame_ >= n) {
            me->frame_ = 0;
            // With 3 frames and a repeat count of 2, the first wrap makes cyclesPlayed_ 1 and goes
            // on, the second makes it 2 and finishes. A count of 0 stops the test early, so cycles
            // are not counted.
            if (me->animationRepeatCount_ > 0 && ++me->cyclesPlayed_ >= me->animationRepeatCount_)
                return me->finishSequence();
        }
        me->updateContents();
        me->scheduleNextFrame();
    });
}

// Called from the timer's own callback, which then schedules nothing more, so there is no delay to
// cancel. The frame lists stay, ready for another startAnimating.
void UIImageView::finishSequence() {
    animating_ = false;
    frame_ = -1;
    updateContents();
}
