#pragma once
// An item of a navigation bar: a title, an image, a custom view, or a
// system item (FixedSpace and FlexibleSpace take room and show nothing; a
// fixed space may be negative, pulling the items after it outwards). The
// bar shows a title or image item as a small control of its own and sends
// the item's action, with the item as sender, when it is tapped. The target
// is held weakly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UITargetAction.h"

class UIView;

enum class UIBarButtonItemStyle : int64_t { Plain = 0, Bordered = 1, Done = 2 };

enum class UIBarButtonSystemItem : int64_t {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
};

class UIBarButtonItem : public NSObject {
    PF_CLASS(UIBarButtonItem, NSObject)
  public:
    UIBarButtonItem() = default;

    template <class T, class A>
    void initWithTitle(std::string title, UIBarButtonItemStyle style, const Ref<T>& target,
                       void (T::*action)(A*)) {
        initWithTitle(std::move(title), style);
        setAction(target, action);
    }
    void initWithTitle(std::string title, UIBarButtonItemStyle style);

    template <class T, class A>
    void initWithImage(UIImageRef image, UIBarButtonItemStyle style, const Ref<T>& target,
                       void (T::*action)(A*)) {
        initWithImage(std::move(image), style);
        setAction(target, action);
    }
    void initWithImage(UIImageRef image, UIBarButtonItemStyle style);

    void initWithCustomView(const Ref<UIView>& view);

    template <class T, class A>
    void initWithBarButtonSystemItem(UIBarButtonSystemItem item, const Ref<T>& target,
                                     void (T::*action)(A*)) {
        initWithBarButtonSystemItem(item);
        setAction(target, action);
    }
    void initWithBarButtonSystemItem(UIBarButtonSystemItem item);

    // Replaces the target and action (nullptr target: none).
    template <class T, class A>
    void setAction(const Ref<T>& target, void (T::*action)(A*)) {
        action_.reset();
        if (target) action_ = platform::detail::makeTargetAction(target, action);
    }
    template <class T>
    void setAction(const Ref<T>& target, void (T::*action)()) {
        action_.reset();
        if (target) action_ = platform::detail::makeTargetAction(target, action);
    }
    // Sends the action to a live target, the item as sender (a tap on it).
    void sendAction();

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const UIImageRef& image() const { return image_; }
    void setImage(UIImageRef image);
    const Ref<UIView>& customView() const { return customView_; }
    void setCustomView(const Ref<UIView>& view);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::optional<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<UIColor> color);
    // Fixed spaces: their width (may be negative); others: 0 sizes to fit.
    CGFloat width() const { return width_; }
    void setWidth(CGFloat width);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    // Empty unless made as a system item.
    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isSpace() const {
        return systemItem_ == UIBarButtonSystemItem::FixedSpace ||
               systemItem_ == UIBarButtonSystemItem::FlexibleSpace;
    }

    // Called by the bar showing the item whenever the item changes.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void notify();

    std::string title_;
    UIImageRef image_;
    Ref<UIView> customView_;
    bool enabled_ = true;
    std::optional<UIColor> tintColor_;
    CGFloat width_ = 0;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    std::optional<UIBarButtonSystemItem> systemItem_;
    std::optional<platform::detail::TargetAction> action_;
    std::function<void()> changed_;
};
