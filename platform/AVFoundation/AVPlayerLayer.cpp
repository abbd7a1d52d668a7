/*
 * Turns the state of a player into the contents of a layer. Status changes, rate changes and a
 * periodic timer all lead to displayCurrentFrame, which sets either a decoded frame or a drawn
 * clock. It records the item, the time and the kind of picture shown, so that a refresh with
 * nothing new skips the decoding. Changing the player removes the old observers before new ones
 * are added, and the callbacks hold the layer weakly.
 */
#include "AVFoundation/AVPlayerLayer.h"

#include <cmath>
#include <cstdio>

#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVURLAsset.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGContext.h"
#include "Media/MediaBackend.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Text/NSStringDrawing.h"
#include "UIKit/Text/UIFont.h"

namespace {

constexpr double kRefreshSeconds = 0.5;
// The placeholder's size when the layer has no bounds yet.
constexpr double kPlaceholderWidth = 320, kPlaceholderHeight = 180;

// Fractions are cut off and minutes are not folded into hours: 75.9 gives "01:15" and 3725 gives
// "62:05". Negative, infinite and NaN times, such as those of an invalid or indefinite CMTime,
// give "00:00".
std::string clockText(double seconds) {
    const long s = std::isfinite(seconds) && seconds > 0 ? long(seconds) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
    return buf;
}

// The size is in pixels, rounded and raised to at least 1 by 1, as a bitmap needs some area. The
// result is null when no context can be made.
CGImageRef placeholderImage(CGSize size, double seconds) {
    const size_t w = size_t(std::max(1.0, std::round(size.width)));
    const size_t h = size_t(std::max(1.0, std::round(size.height)));
    CGContextRef ctx =
        CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (!ctx) return nullptr;
    CGContextSetFillColorWithColor(ctx, CGColorCreateGenericRGB(0.1, 0.1, 0.1, 1));
    CGContextFillRect(ctx, CGRect{{0, 0}, {CGFloat(w), CGFloat(h)}});
    // A bitmap context starts with its origin at the bottom left; the text
    // is laid out top-down, as in an image context.
    ctx->translateCTM(0, CGFloat(h));
    // Together with the shift above, y becomes h - y: at a height of 180, y = 79 lands 101 above
    // the bottom edge. In the opposite order the text would fall outside the bitmap.
    ctx->scaleCTM(1, -1);
    const std::string text = clockText(seconds);
    NSAttributes attributes{{NSFontAttributeName, UIFont::systemFontOfSize(CGFloat(h) / 8)},
                            {NSForegroundColorAttributeName, UIColor::whiteColor()}};
    const CGSize textSize = sizeWithAttributes(text, attributes);
    ctx->withCairo([&](cairo_t* cr) {
        drawAtPoint(text, cr,
                    CGPoint{(CGFloat(w) - textSize.width) / 2, (CGFloat(h) - textSize.height) / 2},
                    attributes);
    });
    return CGBitmapContextCreateImage(ctx);
}

// An unknown gravity falls back to fitting the whole picture inside the bounds.
std::string_view contentsGravityFor(const std::string& videoGravity) {
    if (videoGravity == AVLayerVideoGravityResizeAspectFill) return kCAGravityResizeAspectFill;
    if (videoGravity == AVLayerVideoGravityResize) return kCAGravityResize;
    return kCAGravityResizeAspect;
}

}  // namespace

// The default of videoGravity_ is only a stored string; the layer follows it once it is passed on
// as contents gravity.
AVPlayerLayer::AVPlayerLayer() {
    setContentsGravity(contentsGravityFor(videoGravity_));
}

// The time observer is registered with the player, which may outlive the layer, so it has to be
// taken off here.
AVPlayerLayer::~AVPlayerLayer() {
    stopWatching();
}

Ref<AVPlayerLayer> AVPlayerLayer::playerLayerWithPlayer(const Ref<AVPlayer>& player) {
    auto layer = alloc<AVPlayerLayer>();
    layer->setPlayer(player);
    return layer;
}

void AVPlayerLayer::setPlayer(const Ref<AVPlayer>& player) {
    if (player == player_) return;
    // Must run while player_ is still the old player, because the time observer is removed from
    // the player that handed it out.
    stopWatching();
    player_ = player;
    watchPlayer();
    displayCurrentFrame();
}

void AVPlayerLayer::setVideoGravity(const std::string& gravity) {
    videoGravity_ = gravity;
    setContentsGravity(contentsGravityFor(gravity));
}

void AVPlayerLayer::watchPlayer() {
    if (!player_) return;
    Weak<AVPlayerLayer> weak = weakFrom(this);
    auto refresh = [weak](NSObject&, const std::string&, const KVOChange&) {
        if (auto self = weak.lock()) self->displayCurrentFrame();
    };
    statusToken_ = player_->addObserver(weak, "status", KVOOptions::New, refresh);
    rateToken_ = player_->addObserver(weak, "rate", KVOOptions::New, refresh);
    timeObserver_ = player_->addPeriodicTimeObserverForInterval(
        CMTimeMakeWithSeconds(kRefreshSeconds, 600), dispatch_get_main_queue(), [weak](CMTime) {
            if (auto self = weak.lock()) self->displayCurrentFrame();
        });
}

void AVPlayerLayer::stopWatching() {
    statusToken_.reset();
    rateToken_.reset();
    if (player_ && timeObserver_) player_->removeTimeObserver(timeObserver_);
    timeObserver_ = nullptr;
}

void AVPlayerLayer::displayCurrentFrame() {
    const CMTime now = player_ ? player_->currentTime() : kCMTimeZero;
    const double seconds = CMTimeGetSeconds(now);
    const Ref<AVPlayerItem> item = player_ ? player_->currentItem() : nullptr;
    auto asset = item ? std::dynamic_pointer_cast<AVURLAsset>(item->asset()) : nullptr;
    const bool hasFrames =
        item && item->status() == AVPlayerItemStatus::ReadyToPlay && asset && asset->isFileURL();
    // Time alone does not identify a frame: two items can both stand at zero, so the item is
    // compared too. A placeholder never takes this exit, which lets the first real frame replace
    // it even at the same time.
    if (hasFrames && !placeholder_ && shownItem_ == item.get() &&
        CMTimeCompare(now, displayedTime_) == 0)
        return;  // already showing this frame
    // Points become pixels here: 320 by 180 points at a scale of 2 asks for a frame of at most 640
    // by 360.
    const CGSize box{bounds().size.width * contentsScale(), bounds().size.height * contentsScale()};
    if (hasFrames) {
        platform::FrameRequest request;
        request.seconds = seconds;
        request.applyTransform = true;
        request.maximumSize = box;
        // When the back-end returns no frame, control falls through to the placeholder, although
        // the item is ready.
        if (auto frame = platform::MediaBackend::frameAtTime(asset->URL().path(), request)) {
            setContents(frame->image);
            displayedTime_ = now;
            shownItem_ = item.get();
            placeholder_ = false;
            return;
        }
    }
    const bool empty = box.width < 1 || box.height < 1;
    setContents(
        placeholderImage(empty ? CGSize{kPlaceholderWidth, kPlaceholderHeight} : box, seconds));
    displayedTime_ = now;
    shownItem_ = item.get();
    placeholder_ = true;
}
