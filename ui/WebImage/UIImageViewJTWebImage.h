#pragma once
// Remote images for image views, through the shared image facade: the one
// loader and cache of the app. Every short form forwards to the full form of
// its family with the missing arguments empty or 0.
//
// The loader's rules apply (main thread; completions on main): a new request
// on a view cancels its previous one of the same kind, whose completion then
// hears a null image and no error; an image already in memory is set and
// reported before the call returns; a missing URL shows the placeholder only
// and reports nothing. Every report reaches the completion, partial images
// of a progressive load included.
#include <functional>
#include <optional>

#include "Kits/RemoteImage/RemoteImageTypes.h"
#include "UIKit/UIImageView.h"
#include "app/Tools/JTWebImageManager.h"

void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url);
void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder);
void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder, uint64_t options);
void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        JTWebImageCompletion completed);
void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder, JTWebImageCompletion completed);
void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder, uint64_t options,
                        JTWebImageCompletion completed);
void jt_setImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                        const UIImageRef& placeholder, uint64_t options, ImageProgress progress,
                        JTWebImageCompletion completed);

// The highlighted image: no placeholder, through the loader's shared manager.
void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url);
void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                                   uint64_t options);
void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                                   JTWebImageCompletion completed);
void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                                   uint64_t options, JTWebImageCompletion completed);
void jt_setHighlightedImageWithURL(const Ref<UIImageView>& view, const JTWebImageURL& url,
                                   uint64_t options, ImageProgress progress,
                                   JTWebImageCompletion completed);

void jt_cancelCurrentImageLoad(const Ref<UIImageView>& view);
void jt_cancelCurrentHighlightedImageLoad(const Ref<UIImageView>& view);
