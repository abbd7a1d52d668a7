/*
 * Loads remote images into a button's foreground and background, with one loader request per
 * single control state. The shorter overloads fill in a null placeholder, options 0 or an empty
 * completion and end in the longest overload of their family, which sets up the shared image
 * manager, splits the state and starts the requests. Cancelling splits the state in the same way,
 * so the mask that started some loads also stops them.
 */
#include "Vessa/Extension/Button/UIButtonJTWebImage.h"

#include <vector>

#include "Kits/RemoteImage/RemoteImageViews.h"

namespace {

// The loader's stage is not passed on: every report reaches the caller.
ImageCompletion adapter(JTWebImageCompletion completed) {
    // An empty completion stays empty: wrapped, it would look callable to the loader and throw
    // std::bad_function_call when run.
    if (!completed) return {};
    // The wrapper owns its completion, because the parameter is gone by the time the loader
    // reports.
    return [completed = std::move(completed)](
               const UIImageRef& image, const std::optional<NSError>& error, ImageCacheType source,
               bool, const std::optional<NSURL>& url) { completed(image, error, source, url); };
}

// The single states of `state`, one request each: highlighted, disabled,
// selected, and normal when none of the low eight bits is set.
std::vector<UIControlState> singleStates(UIControlState state) {
    // With UIKit's values, a mask of 5 (highlighted 1 and selected 4) gives two states. Bits above
    // the low byte are ignored, so 0x10000 alone counts as normal. A low byte holding just some
    // other bit, such as 8, gives an empty list, and the callers' loops then do nothing.
    const auto bits = static_cast<uint64_t>(state);
    if ((bits & 0xFF) == 0) return {UIControlState::Normal};
    std::vector<UIControlState> states;
    for (auto s :
         {UIControlState::Highlighted, UIControlState::Disabled, UIControlState::Selected}) {
        if (bits & static_cast<uint64_t>(s)) states.push_back(s);
    }
    return states;
}

}  // namespace

void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                        UIControlState state) {
    jt_setImageWithURL(button, url, state, nullptr, 0, {});
}

void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        const UIImageRef& placeholder) {
    jt_setImageWithURL(button, url, state, placeholder, 0, {});
}

void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        const UIImageRef& placeholder, uint64_t options) {
    jt_setImageWithURL(button, url, state, placeholder, options, {});
}

// The null check on the button is left to the longest overload, which this and the other short
// forms reach.
void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        JTWebImageCompletion completed) {
    jt_setImageWithURL(button, url, state, nullptr, 0, std::move(completed));
}

void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        const UIImageRef& placeholder, JTWebImageCompletion completed) {
    jt_setImageWithURL(button, url, state, placeholder, 0, std::move(completed));
}

void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        const UIImageRef& placeholder, uint64_t options,
                        JTWebImageCompletion completed) {
    if (!button) return;
    // The shared facade installs its cache as the loader's before the load.
    JTWebImageManager::imageManager();
    // The completion is copied into a fresh wrapper for each state, not moved, since the next
    // round needs it again. A caller passing two states therefore hears from two loads through the
    // same closure and can't tell from its arguments which state is meant.
    for (auto single : singleStates(state)) {
        kits::setButtonImageWithURL(*button, url.url, single, placeholder, options,
                                    adapter(completed));
    }
}

void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state) {
    jt_setBackgroundImageWithURL(button, url, state, nullptr, 0, {});
}

void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, const UIImageRef& placeholder) {
    jt_setBackgroundImageWithURL(button, url, state, placeholder, 0, {});
}

void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, const UIImageRef& placeholder,
                                  uint64_t options) {
    jt_setBackgroundImageWithURL(button, url, state, placeholder, options, {});
}

void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, JTWebImageCompletion completed) {
    jt_setBackgroundImageWithURL(button, url, state, nullptr, 0, std::move(completed));
}

void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, const UIImageRef& placeholder,
                                  JTWebImageCompletion completed) {
    jt_setBackgroundImageWithURL(button, url, state, placeholder, 0, std::move(completed));
}

void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, const UIImageRef& placeholder,
                                  uint64_t options, JTWebImageCompletion completed) {
    if (!button) return;
    // Needed here as well, because a background load may come before any foreground load has set
    // up the manager.
    JTWebImageManager::imageManager();
    for (auto single : singleStates(state)) {
        kits::setButtonBackgroundImageWithURL(*button, url.url, single, placeholder, options,
                                              adapter(completed));
    }
}

// Passes the state on unsplit, unlike the setters and the cancel functions, so ask for one state
// at a time. A null button gives no URL.
std::optional<NSURL> jt_imageURLForState(const Ref<UIButton>& button, UIControlState state) {
    return button ? kits::buttonImageURL(*button, state) : std::nullopt;
}

// A normal state cancels the normal load and leaves the loads of other states running; a mask of
// highlighted and selected cancels those two.
void jt_cancelImageLoadForState(const Ref<UIButton>& button, UIControlState state) {
    if (!button) return;
    for (auto single : singleStates(state)) kits::cancelButtonImageLoad(*button, single);
}

// Reaches background loads alone; a button with both kinds of load needs the image form called
// too.
void jt_cancelBackgroundImageLoadForState(const Ref<UIButton>& button, UIControlState state) {
    if (!button) return;
    for (auto single : singleStates(state)) kits::cancelButtonBackgroundImageLoad(*button, single);
}
