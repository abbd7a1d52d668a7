/*
 * Steps through an animation with a one-shot timer: a firing shows the next frame and arms the
 * timer again for that frame's delay. The wish to play is kept apart from the running timer, so
 * losing the window cancels the timer but keeps the wish and the current index. Setting an
 * animation, starting it and changing windows all end in updatePlayback, which arms or cancels the
 * timer.
 */
#include "Kits/AnimatedImage/AnimatedImageView.h"

#include "Core/MainThreadChecker.h"

AnimatedImageView::AnimatedImageView() = default;

AnimatedImageView::~AnimatedImageView() {
    timer_.cancel();
}

void AnimatedImageView::setAnimatedImage(Ref<AnimatedImage> image) {
    if (PF_REQUIRE_MAIN("setAnimatedImage")) return;
    // Cancelled first, because updatePlayback leaves a pending timer alone and the new image's
    // first frame would then get what is left of the old delay.
    timer_.cancel();
    animatedImage_ = std::move(image);
    index_ = 0;
    loopsPlayed_ = 0;
    wanted_ = animatedImage_ && autoPlay_;
    // The base setter is named outright, as this class's own setImage would drop the animation
    // just stored.
    UIImageView::setImage(animatedImage_ ? animatedImage_->posterImage() : nullptr);
    updatePlayback();
}

void AnimatedImageView::setImage(UIImageRef image) {
    if (PF_REQUIRE_MAIN("setImage")) return;
    timer_.cancel();
    animatedImage_ = nullptr;
    wanted_ = false;
    index_ = 0;
    loopsPlayed_ = 0;
    UIImageView::setImage(std::move(image));
}

// Takes effect when an animation is next set; playback under way is not touched.
void AnimatedImageView::setAutoPlayAnimatedImage(bool autoPlay) {
    autoPlay_ = autoPlay;
}

void AnimatedImageView::startAnimating() {
    if (PF_REQUIRE_MAIN("startAnimating")) return;
    if (!animatedImage_) {
        UIImageView::startAnimating();
        return;
    }
    const int loops = animatedImage_->animatedImageLoopCount();
    if (loops > 0 && loopsPlayed_ >= static_cast<size_t>(loops)) loopsPlayed_ = 0;
    wanted_ = true;
    updatePlayback();
}

void AnimatedImageView::stopAnimating() {
    if (PF_REQUIRE_MAIN("stopAnimating")) return;
    if (!animatedImage_) {
        UIImageView::stopAnimating();
        return;
    }
    wanted_ = false;
    timer_.cancel();
}

bool AnimatedImageView::isAnimating() const {
    if (!animatedImage_) return UIImageView::isAnimating();
    return wanted_ && timer_.isPending();
}

void AnimatedImageView::didMoveToWindow() {
    UIImageView::didMoveToWindow();
    updatePlayback();
}

void AnimatedImageView::showFrame(size_t index) {
    index_ = index;
    UIImageView::setImage(animatedImage_->animatedImageFrameAtIndex(index));
}

void AnimatedImageView::updatePlayback() {
    if (!animatedImage_ || !wanted_ || !window()) {
        timer_.cancel();
        return;
    }
    // A pending timer stays, so a repeated call does not restart the current frame's delay.
    if (!timer_.isPending()) scheduleNext();
}

void AnimatedImageView::scheduleNext() {
    const double delay = animatedImage_->animatedImageDurationAtIndex(index_);
    Weak<AnimatedImageView> weak = std::static_pointer_cast<AnimatedImageView>(shared_from_this());
    timer_ = performAfterDelay(shared_from_this(), delay, [weak] {
        auto self = weak.lock();
        if (!self || !self->animatedImage_) return;
        size_t next = self->index_ + 1;
        // With 3 frames and a loop count of 2, the first step past index 2 makes loopsPlayed_ 1
        // and wraps to 0; the second makes it 2 and ends there.
        if (next >= self->animatedImage_->animatedImageFrameCount()) {
            ++self->loopsPlayed_;
            const int loops = self->animatedImage_->animatedImageLoopCount();
            // The last frame stays once the stated loops have played.
            if (loops > 0 && self->loopsPlayed_ >= static_cast<size_t>(loops)) {
                self->wanted_ = false;
                return;
            }
            next = 0;
        }
        self->showFrame(next);
        if (self->wanted_ && self->window()) self->scheduleNext();
    });
}
