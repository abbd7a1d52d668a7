/*
 * Puts remote images into image views and buttons, with one current load per view and kind string.
 * The public functions differ in the kind, in how an image is applied and in when a fade is
 * allowed; load() does the rest for them. A record attached to the view keeps the current
 * operation and the last URL of each kind. Reports hop from the loader's queue to the main queue,
 * where they are checked against the operation's state before the view is touched. Record and view
 * are used on the main thread without a lock.
 */
#include "Kits/RemoteImage/RemoteImageViews.h"

#include <map>
#include <string>

#include "Core/Associated.h"
#include "Core/MainThreadChecker.h"
#include "Kits/RemoteImage/RemoteImageViewLoads.h"

namespace kits {

namespace {

const AssociatedKey<Ref<RemoteImageViewLoads>> kLoadsKey;

// Attaches a record on first use. cancelKind() and urlOf() read the key directly instead, so that
// asking about a view that never loaded anything leaves it without one.
Ref<RemoteImageViewLoads> loadsOf(UIView& view) {
    auto loads = kLoadsKey.get(view);
    if (!loads) {
        loads = alloc<RemoteImageViewLoads>();
        kLoadsKey.set(view, loads);
    }
    return loads;
}

void cancelKind(UIView& view, const std::string& kind) {
    auto loads = kLoadsKey.get(view);
    if (!loads) return;
    auto it = loads->operations.find(kind);
    if (it == loads->operations.end()) return;
    // Taken out of the map before cancel() runs, so code set off by the cancel no longer finds it
    // as current; the local reference keeps it alive meanwhile. The remembered URL stays, and
    // urlOf() still returns it after a cancel.
    auto op = std::move(it->second);
    loads->operations.erase(it);
    if (op) op->cancel();
}

// Gives nothing in three cases: the view has no record, the kind was never asked for, or the last
// request had a nil URL.
std::optional<NSURL> urlOf(const UIView& view, const std::string& kind) {
    auto loads = kLoadsKey.get(view);
    if (!loads) return std::nullopt;
    auto it = loads->urls.find(kind);
    return it == loads->urls.end() ? std::nullopt : it->second;
}

void fadeIn(UIView& view) {
    // The alpha is read before it is zeroed, as it is the value to return to: a view at 0.8 drops
    // to 0 at once, then animates back to 0.8. Zeroing inside an animation would make the drop
    // itself visible.
    const CGFloat target = view.alpha();
    UIView::performWithoutAnimation([&view] { view.setAlpha(0); });
    Weak<UIView> weak = std::static_pointer_cast<UIView>(view.shared_from_this());
    UIView::animateWithDuration(kRemoteImageFadeDuration, [weak, target] {
        if (auto v = weak.lock()) v->setAlpha(target);
    });
}

// Starts a load of `kind` on `view`; `apply` puts an image in place (the
// placeholder, partial images and the final one).
void load(UIView& view, const std::string& kind, const std::optional<NSURL>& url,
          const UIImageRef& placeholder, bool showPlaceholder, uint64_t options,
          ImageProgress progress, ImageCompletion completed, Ref<RemoteImageManager> manager,
          std::function<void(UIView&, const UIImageRef&)> apply,
          std::function<bool(UIView&)> mayFade) {
    // Leaves before anything is touched when the main thread check yields true; the maps below
    // have no lock.
    if (PF_REQUIRE_MAIN("setImageWithURL")) return;
    // Comes before the nil test, so a request with a nil URL also stops the load in progress.
    cancelKind(view, kind);
    auto loads = loadsOf(view);
    loads->urls[kind] = url;
    // A null placeholder is applied too, which clears the picture left from an earlier request.
    // Highlighted loads skip this and keep their old image until the new one comes.
    if (showPlaceholder) apply(view, placeholder);
    if (!url) return;

    if (!manager) manager = RemoteImageManager::sharedManager();
    const std::string key = RemoteImageManager::cacheKeyForURL(url);
    // A memory hit is applied within this call, so the placeholder just set gives way at once. No
    // operation is created or recorded, and there is no fade.
    if (auto hit = manager->imageCache()->imageFromMemoryCacheForKey(key)) {
        apply(view, hit);
        if (completed) completed(hit, std::nullopt, ImageCacheType::MemoryAtOnce, true, url);
        return;
    }

    Weak<UIView> weakView = std::static_pointer_cast<UIView>(view.shared_from_this());
    // The closure below needs its own operation, which exists only once loadImageWithURL returns,
    // so it reads it from this cell, filled in afterwards. The cell is weak because the operation
    // owns the closure, and a strong reference would form a cycle. It is written and read on the
    // main thread.
    auto holder = std::make_shared<Weak<ImageOperation>>();
    // Reports arrive on the loader's queue; the view is touched on main,
    // and only for the load that is still the view's current one.
    auto onMain = [weakView, holder, kind, options, completed, apply, mayFade](
                      const UIImageRef& image, const std::optional<NSError>& error,
                      ImageCacheType source, bool finished, const std::optional<NSURL>& u) {
        auto view = weakView.lock();
        auto op = holder->lock();
        // A cancellation is known by having no image, no error and source None. It skips the view
        // checks and goes straight to the completion, even when the view is gone.
        const bool cancelReport = !image && !error && source == ImageCacheType::None;
        if (!cancelReport) {
            // Other reports are dropped whole, completion included: one already queued for main
            // when its load was cancelled must not overwrite the newer request's image.
            if (!view || !op || op->isCancelled()) return;
            if (image) {
                apply(*view, image);
                // Fades only the last image, and not one found in memory. With options 4100 (4096
                // + 4), partial images appear plainly and the final one from the network fades in.
                if (finished && (options & RemoteImageFadeIn) && source != ImageCacheType::Memory &&
                    mayFade(*view))
                    fadeIn(*view);
            }
            if (finished) {
                auto loads = kLoadsKey.get(*view);
                if (loads) {
                    auto it = loads->operations.find(kind);
                    // Erased only while the entry is still this operation; a newer load of the
                    // same kind keeps its place.
                    if (it != loads->operations.end() && it->second == op)
                        loads->operations.erase(it);
                }
            }
        }
        // Runs last, when the finished load is already off the record, so a completion may start
        // another load of the same kind on this view.
        if (completed) completed(image, error, source, finished, u);
    };
    auto op = manager->loadImageWithURL(
        url, options, std::move(progress),
        [onMain](const UIImageRef& image, const std::optional<NSError>& error,
                 ImageCacheType source, bool finished, const std::optional<NSURL>& u) {
            // Captures copies, since the references passed in need not outlive the report, while
            // this block runs later on main.
            dispatch_async(dispatch_get_main_queue(), [onMain, image, error, source, finished, u] {
                onMain(image, error, source, finished, u);
            });
        });
    *holder = op;
    // Kept even when it has already reported: the report is still on its
    // way to main, and the view holds the operation until it arrives.
    loads->operations[kind] = op;
}

// Each state gets its own kind, so loads for several states run side by side: state 0 gives
// "button.image.0" and state 1 "button.image.1". Starting, cancelling and asking must build the
// same string to meet the same entry.
std::string buttonKind(const char* what, UIControlState state) {
    return std::string("button.") + what + "." + std::to_string(static_cast<uint64_t>(state));
}

}  // namespace

// No fade while the view is highlighted, as it may then be showing its other image and the fade
// would dim that one.
void setImageWithURL(UIImageView& view, const std::optional<NSURL>& url,
                     const UIImageRef& placeholder, uint64_t options, ImageProgress progress,
                     ImageCompletion completed) {
    load(
        view, "image", url, placeholder, true, options, std::move(progress), std::move(completed),
        nullptr,
        [](UIView& v, const UIImageRef& image) { static_cast<UIImageView&>(v).setImage(image); },
        [](UIView& v) { return !static_cast<UIImageView&>(v).isHighlighted(); });
}

// The reverse of setImageWithURL: the fade is allowed only while the view is highlighted. The kind
// differs too, so both images of one view can load at the same time.
void setHighlightedImageWithURL(UIImageView& view, const std::optional<NSURL>& url,
                                uint64_t options, ImageProgress progress, ImageCompletion completed,
                                Ref<RemoteImageManager> manager) {
    load(
        view, "highlighted", url, nullptr, false, options, std::move(progress),
        std::move(completed), std::move(manager),
        [](UIView& v, const UIImageRef& image) {
            if (image) static_cast<UIImageView&>(v).setHighlightedImage(image);
        },
        [](UIView& v) { return static_cast<UIImageView&>(v).isHighlighted(); });
}

void cancelCurrentImageLoad(UIImageView& view) {
    cancelKind(view, "image");
}

void cancelCurrentHighlightedImageLoad(UIImageView& view) {
    cancelKind(view, "highlighted");
}

std::optional<NSURL> imageURL(const UIImageView& view) {
    return urlOf(view, "image");
}

std::optional<NSURL> highlightedImageURL(const UIImageView& view) {
    return urlOf(view, "highlighted");
}

// Both button loaders allow the fade whatever state the button is in, and it runs on the alpha of
// the whole button, title included.
void setButtonImageWithURL(UIButton& button, const std::optional<NSURL>& url, UIControlState state,
                           const UIImageRef& placeholder, uint64_t options,
                           ImageCompletion completed) {
    load(
        button, buttonKind("image", state), url, placeholder, true, options, {},
        std::move(completed), nullptr,
        [state](UIView& v, const UIImageRef& image) {
            static_cast<UIButton&>(v).setImage(image, state);
        },
        [](UIView&) { return true; });
}

void setButtonBackgroundImageWithURL(UIButton& button, const std::optional<NSURL>& url,
                                     UIControlState state, const UIImageRef& placeholder,
                                     uint64_t options, ImageCompletion completed) {
    load(
        button, buttonKind("background", state), url, placeholder, true, options, {},
        std::move(completed), nullptr,
        [state](UIView& v, const UIImageRef& image) {
            static_cast<UIButton&>(v).setBackgroundImage(image, state);
        },
        [](UIView&) { return true; });
}

// Stops the load of this one state; loads for the button's other states and for its background go
// on.
void cancelButtonImageLoad(UIButton& button, UIControlState state) {
    cancelKind(button, buttonKind("image", state));
}

void cancelButtonBackgroundImageLoad(UIButton& button, UIControlState state) {
    cancelKind(button, buttonKind("background", state));
}

std::optional<NSURL> buttonImageURL(const UIButton& button, UIControlState state) {
    return urlOf(button, buttonKind("image", state));
}

std::optional<NSURL> buttonBackgroundImageURL(const UIButton& button, UIControlState state) {
    return urlOf(button, buttonKind("background", state));
}

}  // namespace kits
