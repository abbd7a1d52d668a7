#pragma once
// Loading remote images into image views and buttons, on the main thread.
//
// For each view and kind (image, highlighted image, a button's image or
// background image per state):
//  - a new request cancels the previous one, whose completion then hears a
//    null image and no error;
//  - an image already in the memory part is set at once, and its completion
//    (source MemoryAtOnce) runs before the call returns;
//  - otherwise the placeholder shows until the image arrives from disk or
//    the network; partial images of a progressive load are shown as they
//    come, and with RemoteImageFadeIn the final image fades in over 0.25 s;
//  - a nil URL shows the placeholder only and reports nothing;
//  - the last URL asked for is remembered.
// Every completion of these runs on the main thread.
#include <optional>

#include "Kits/RemoteImage/RemoteImageManager.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"

namespace kits {

// Fade-in duration of RemoteImageFadeIn.
inline constexpr double kRemoteImageFadeDuration = 0.25;

void setImageWithURL(UIImageView& view, const std::optional<NSURL>& url,
                     const UIImageRef& placeholder = nullptr, uint64_t options = 0,
                     ImageProgress progress = {}, ImageCompletion completed = {});
// With no placeholder, through `manager` (the shared one when null).
void setHighlightedImageWithURL(UIImageView& view, const std::optional<NSURL>& url,
                                uint64_t options = 0, ImageProgress progress = {},
                                ImageCompletion completed = {},
                                Ref<RemoteImageManager> manager = nullptr);
void cancelCurrentImageLoad(UIImageView& view);
void cancelCurrentHighlightedImageLoad(UIImageView& view);
std::optional<NSURL> imageURL(const UIImageView& view);
std::optional<NSURL> highlightedImageURL(const UIImageView& view);

void setButtonImageWithURL(UIButton& button, const std::optional<NSURL>& url, UIControlState state,
                           const UIImageRef& placeholder = nullptr, uint64_t options = 0,
                           ImageCompletion completed = {});
void setButtonBackgroundImageWithURL(UIButton& button, const std::optional<NSURL>& url,
                                     UIControlState state, const UIImageRef& placeholder = nullptr,
                                     uint64_t options = 0, ImageCompletion completed = {});
void cancelButtonImageLoad(UIButton& button, UIControlState state);
void cancelButtonBackgroundImageLoad(UIButton& button, UIControlState state);
std::optional<NSURL> buttonImageURL(const UIButton& button, UIControlState state);
std::optional<NSURL> buttonBackgroundImageURL(const UIButton& button, UIControlState state);

}  // namespace kits
