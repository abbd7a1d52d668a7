#pragma once
// The short text message and the loading spinner over a view, on the
// progress overlay; and the bottom toast. One overlay per view: a text
// message first takes every overlay off its view, a loading request reuses
// the front-most one. No state of its own: a view's overlays are its
// subviews.
//
// Text messages and hiding move themselves to the main thread (at once when
// already there). The loading overlay does too: called off the main thread
// it warns, queues the work for the main thread and returns nullptr, since
// views are only touched there.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSAttributedString.h"
#include "Kits/Overlay/ProgressOverlay.h"

class RXHUD : public NSObject {
    PF_CLASS(RXHUD, NSObject)
  public:
    static constexpr double kDefaultDuration = 2.5;
    static constexpr double kBottomToastDuration = 1.0;
    static constexpr CGFloat kTextRaise = 40;
    static constexpr CGFloat kLoadingMinSide = 70;

    static constexpr const char* kOffMainWarning = "没有在主线程处理HUD,请自行切换主线程处理";
    static constexpr const char* kNilTextError = "提示信息不能为空";
    static constexpr const char* kNegativeDurationWarning = "显示时长小于0";
    static constexpr const char* kNilViewWarning = "传入参数view为空，默认显示在keywindow上";
    static constexpr const char* kNilViewError = "view is nil";

    // The text message: nil text logs an error and shows nothing; a
    // negative duration becomes 2.5 s (0 starts hiding at once); a nil view
    // means the key window. `block` false lets touches through.
    static void showMessage(const std::optional<std::string>& text, double duration,
                            bool blockUserInteraction, const Ref<UIView>& view);
    static void showMessage(const std::optional<std::string>& text, double duration,
                            const Ref<UIView>& view);
    // On the key window as it is at the time of the call.
    static void showMessage(const std::optional<std::string>& text, double duration);
    static void showMessage(const std::optional<std::string>& text, const Ref<UIView>& view);
    static void showMessage(const std::optional<std::string>& text);

    // A toast at the bottom of `view` for 1 s, beside (not replacing) any
    // overlay.
    static void showMessageBttom(const std::string& text, const Ref<UIView>& view);

    static void showLoadingOn(const Ref<UIView>& view);
    // A spinner on `view` (no dimming, 0.5 black box of at least 70 × 70).
    // The front-most overlay already there is reused as it is: its mode,
    // text and any scheduled hide stay. Nothing without a view.
    static Ref<ProgressOverlay> showLoadingHUDOn(const Ref<UIView>& view);

    // Hides the front-most overlay of `view`.
    static void hideHUDForView(const Ref<UIView>& view, bool animated);
    // Hides every overlay of `view`; returns how many there were.
    static size_t hideAllHUDsForView(const Ref<UIView>& view, bool animated);
    static std::vector<Ref<ProgressOverlay>> allHUDsForView(const Ref<UIView>& view);

    // White 15-point "ArialMT" (or the system font), centred, character
    // wrapping, line spacing 6; built once.
    static const NSAttributes& attributes();
    static NSAttributedString attributesOfHODHint(const std::string& text);
};
