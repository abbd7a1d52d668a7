#pragma once
// One tab's entry in a tab bar: a title, an image and a selected image, a
// badge, and title attributes per state (normal, selected). Images are
// tinted unless they are always-original; a badge shows its text on a red
// pill, none when nil.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Foundation/NSAttributedString.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIControl.h"

class UITabBarItem : public NSObject {
    PF_CLASS(UITabBarItem, NSObject)
  public:
    UITabBarItem() = default;
    void initWithTitle(std::string title, UIImageRef image, UIImageRef selectedImage);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const UIImageRef& image() const { return image_; }
    void setImage(UIImageRef image);
    // Empty: the image, tinted as selected.
    const UIImageRef& selectedImage() const { return selectedImage_; }
    void setSelectedImage(UIImageRef image);
    // nil: no badge.
    const std::optional<std::string>& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> value);
    // Empty: the system red.
    const std::optional<UIColor>& badgeColor() const { return badgeColor_; }
    void setBadgeColor(std::optional<UIColor> color);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // NSFontAttributeName and NSForegroundColorAttributeName of the title for
    // Normal and Selected; empty for a state never set. A selected title
    // without its own colour takes the bar's tint, without its own font the
    // normal one.
    void setTitleTextAttributes(NSAttributes attributes, UIControlState state);
    NSAttributes titleTextAttributesForState(UIControlState state) const;

    // Called by the tab bar showing the item whenever it changes.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void notify();

    std::string title_;
    UIImageRef image_;
    UIImageRef selectedImage_;
    std::optional<std::string> badgeValue_;
    std::optional<UIColor> badgeColor_;
    bool enabled_ = true;
    std::map<UIControlState, NSAttributes> titleAttributes_;
    std::function<void()> changed_;
};
