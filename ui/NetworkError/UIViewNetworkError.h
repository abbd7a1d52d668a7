#pragma once
// A failed-to-load state over any view, with a tap anywhere in the view
// calling the caller's reload action: a picture with a short message
// centred in the view, or a white sheet with a one-line message. Showing
// one replaces the one shown, so a view never carries two; hiding removes
// both the overlay and the tap. Main thread only.
#include <optional>
#include <string>

#include "UIKit/Image/UIImage.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIView.h"

class UITouch;

// Answers for a view as its reload tap's delegate: touches on a bottom bar
// or one of its items are not the tap's.
class NetworkErrorTapGate : public NSObject, public UIGestureRecognizerDelegate {
    PF_CLASS(NetworkErrorTapGate, NSObject)
  public:
    std::optional<bool> shouldReceiveTouch(UIGestureRecognizer& recognizer,
                                           UITouch& touch) override;
};

namespace networkerror {

inline constexpr const char* kDefaultImageName = "network_error.png";
inline constexpr const char* kDefaultMessage = "页面加载失败\r\n请点击页面刷新";
inline constexpr CGFloat kPictureGap = 16;
inline constexpr CGFloat kSheetLabelHeight = 12;

// The overlay's container, or nil when none is shown.
Ref<UIView> errorView(const UIView& view);
void setErrorView(UIView& view, const Ref<UIView>& errorView);
// The reload tap, or nil.
Ref<UITapGestureRecognizer> tapRefreshGestureRecognizer(const UIView& view);
void setTapRefreshGestureRecognizer(UIView& view, const Ref<UITapGestureRecognizer>& tap);

// True for the two bottom-bar classes (or subclasses), looked up by name
// when asked; false when no such class exists.
bool isBottomBarOrItemView(const Ref<UIView>& view);

// Removes the overlay and the tap; nothing happens without one.
void hiddenNetworkError(UIView& view);

// The steps after the tap is made; the templates below make it.
void showPictureOverlay(UIView& view, const std::string& message, UIImageRef image,
                        const Ref<UITapGestureRecognizer>& tap);
void showSheetOverlay(UIView& view, const std::string& message,
                      const Ref<UITapGestureRecognizer>& tap);

template <class T>
Ref<UITapGestureRecognizer> makeTap(const Ref<T>& target, void (T::*action)()) {
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(target, action);
    return tap;
}

// The picture (nil: the app's "network_error.png") above the message.
template <class T>
void showNetworkMessage(UIView& view, const std::string& message, UIImageRef image,
                        const Ref<T>& target, void (T::*action)()) {
    showPictureOverlay(view, message, std::move(image), makeTap(target, action));
}
template <class T>
void showNetworkMessage(UIView& view, const std::string& message, const Ref<T>& target,
                        void (T::*action)()) {
    showNetworkMessage(view, message, nullptr, target, action);
}
// "页面加载失败" and "请点击页面刷新" on two lines.
template <class T>
void showNetworkError(UIView& view, const Ref<T>& target, void (T::*action)()) {
    showNetworkMessage(view, kDefaultMessage, target, action);
}
// A white sheet over the whole view with the message in its middle.
template <class T>
void showNetworkErrorOnlyMessage(UIView& view, const std::string& message, const Ref<T>& target,
                                 void (T::*action)()) {
    showSheetOverlay(view, message, makeTap(target, action));
}

}  // namespace networkerror
