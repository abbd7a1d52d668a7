/*
 * Puts remote images on image views by passing the app's own argument types on to the image kit.
 * Within each of the two families, plain and highlighted, the short forms fill in defaults and
 * call the full form, which is where the null check, the link to the shared facade and the
 * wrapping of the completion happen. A change in behaviour therefore belongs in the full forms.
 */
#include "ui/WebImage/UIImageViewJTWebImage.h"

#include "Kits/RemoteImage/RemoteImageViews.h"

namespace {

// The loader's stage is not passed on: every report reaches the caller.
ImageCompletion adapter(JTWebImageCompletion completed) {
    // An empty completion stays empty, so the loader can tell that nobody listens; a wrapper
    // around it would be a callable that fails when it calls the empty function inside.
    if (!completed) return {};
    return [completed = std::move(completed)](
               const UIImageRef& image, const std::optional<NSError>& error, ImageCacheType source,
               bool, const std::optional<NSURL>& url) { completed(image, error, source, url); };
}

}  // namespace

// Only the full form takes six arguments, so this call cannot land on another short form or on
// itself.
void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url) {
    jt_setImageWithURL(view, url, nullptr, 0, {}, {});
}

void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder) {
    jt_setImageWithURL(view, url, placeholder, 0, {}, {});
}

void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder, uint64_t options) {
    jt_setImageWithURL(view, url, placeholder, options, {}, {});
}

void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        JTWebImageCompletion completed) {
    jt_setImageWithURL(view, url, nullptr, 0, {}, std::move(completed));
}

void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder, JTWebImageCompletion completed) {
    jt_setImageWithURL(view, url, placeholder, 0, {}, std::move(completed));
}

void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder, uint64_t options,
                        JTWebImageCompletion completed) {
    jt_setImageWithURL(view, url, placeholder, options, {}, std::move(completed));
}

void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder, uint64_t options, ImageProgress progress,
                        JTWebImageCompletion completed) {
    // Without a view nothing is loaded, and neither closure is ever called.
    if (!view) return;
    // The shared facade installs its cache as the loader's before the load.
    JTWebImageManager::imageManager();
    // The closures arrived by value, so they are moved on rather than copied. The adapter turns
    // the four-argument completion into the five-argument one the kit expects.
    kits::setImageWithURL(*view, url.url, placeholder, options, std::move(progress),
                          adapter(std::move(completed)));
}

// In this family the full form is the only one with five arguments, as there is no placeholder to
// pass.
void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url) {
    jt_setHighlightedImageWithURL(view, url, 0, {}, {});
}

void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                                   uint64_t options) {
    jt_setHighlightedImageWithURL(view, url, options, {}, {});
}

void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                                   JTWebImageCompletion completed) {
    jt_setHighlightedImageWithURL(view, url, 0, {}, std::move(completed));
}

void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                                   uint64_t options, JTWebImageCompletion completed) {
    jt_setHighlightedImageWithURL(view, url, options, {}, std::move(completed));
}

void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                                   uint64_t options, ImageProgress progress,
                                   JTWebImageCompletion completed) {
    // A null view ends the call before the manager is even asked for, and the completion hears
    // nothing.
    if (!view) return;
    // Here the manager is passed as an argument. Arguments are evaluated before the call is
    // entered, so the facade is set up by the time the load starts, as in the plain family.
    kits::setHighlightedImageWithURL(*view, url.url, options, std::move(progress),
                                     adapter(std::move(completed)),
                                     JTWebImageManager::imageManager());
}

// The kit functions take a reference, so a null view has to be stopped here. The plain and the
// highlighted load are cancelled by separate calls.
void jt_cancelCurrentImageLoad(const Ref<UIImageView>& view) {
    if (view) kits::cancelCurrentImageLoad(*view);
}

void jt_cancelCurrentHighlightedImageLoad(const Ref<UIImageView>& view) {
    if (view) kits::cancelCurrentHighlightedImageLoad(*view);
}
