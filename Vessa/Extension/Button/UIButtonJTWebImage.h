#pragma once
// Remote images for a button's states, through the image facade's loader and
// cache. The state is split into single states (highlighted, disabled,
// selected; normal when none is set), one request per single state, each
// replacing that state's previous request. Completions run on main and hear
// every report of the loader.
#include <optional>

#include "UIKit/UIButton.h"
#include "app/Tools/JTWebImageManager.h"

void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                        UIControlState state);
void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        const UIImageRef& placeholder);
void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        const UIImageRef& placeholder, uint64_t options);
void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        JTWebImageCompletion completed);
void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        const UIImageRef& placeholder, JTWebImageCompletion completed);
void jt_setImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url, UIControlState state,
                        const UIImageRef& placeholder, uint64_t options,
                        JTWebImageCompletion completed);

void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state);
void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, const UIImageRef& placeholder);
void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, const UIImageRef& placeholder,
                                  uint64_t options);
void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, JTWebImageCompletion completed);
void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, const UIImageRef& placeholder,
                                  JTWebImageCompletion completed);
void jt_setBackgroundImageWithURL(const Ref<UIButton>& button, const JTWebImageURL& url,
                                  UIControlState state, const UIImageRef& placeholder,
                                  uint64_t options, JTWebImageCompletion completed);

// The URL last asked for the image of that single state, or none.
std::optional<NSURL> jt_imageURLForState(const Ref<UIButton>& button, UIControlState state);
void jt_cancelImageLoadForState(const Ref<UIButton>& button, UIControlState state);
void jt_cancelBackgroundImageLoadForState(const Ref<UIButton>& button, UIControlState state);
