#pragma once
// Extensions of UIButton shared by the base library and the app: a larger
// touch area, builders and per-state setters from loosely typed values, and
// arrangements of image and title.
//
// Touch area: every control already hit-tests through UIControl's enlarged
// rectangle (the bounds grown by its hit-test margins); a button without
// margins keeps the standard hit test. The setters here store the margins.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/NSAttributedString.h"
#include "UIKit/UIButton.h"

// ---- Touch area ----
// All four margins (top, right, bottom, left) at once; each is kept as a
// single-precision number. Negative margins shrink the touch area.
void setEnLargeEdge(const Ref<UIButton>& button, CGFloat size);
void setEnlargeEdgeWithTop(const Ref<UIButton>& button, CGFloat top, CGFloat right, CGFloat bottom,
                           CGFloat left);
// The rectangle that counts as the button for touches: the bounds grown by
// the margins, or the bounds when none were set.
CGRect enlargedRect(const Ref<UIButton>& button);

// ---- Builders ----
// A new custom-type button.
Ref<UIButton> customButton();
// Adds the pair for touch-up-inside.
template <class T, class M>
void addTargetForClickAction(const Ref<UIButton>& button, const Ref<T>& target, M action) {
    if (button) button->addTarget(target, action, UIControlEvents::TouchUpInside);
}
// A custom-type button with the named images for selected, normal and
// highlighted (an empty name is skipped), the action for touch-up-inside,
// then the frame, the content insets and the image view's content mode.
template <class T, class M>
Ref<UIButton> buttonFrame(CGRect frame, const std::optional<std::string>& imgSelected,
                          const std::optional<std::string>& imgNormal,
                          const std::optional<std::string>& imgHighlight, const Ref<T>& target,
                          M action, int64_t mode, UIEdgeInsets contentEdgeInsets);

// ---- Values of loose type ----
// An image value: none, a file path ("/…") or resource name, an image, or a
// number (not an image: gives none and a warning).
using VSAImageValue = std::variant<std::monostate, std::string, UIImageRef, double>;
// A title value: a string, an attributed string, or a number (its text).
using VSATitleValue = std::variant<std::monostate, std::string, NSAttributedString, double>;

// An image from a loose value. A path is read only inside the app's own
// folders (resources, Documents, Library/Caches, tmp); any other path gives
// none and a log line.
UIImageRef imageFromImageValue(const VSAImageValue& value);
// For highlighted, selected, disabled and normal, in this order: the value's
// image for that state when there is one.
void setImageForNormal(const Ref<UIButton>& button, const VSAImageValue& normal,
                       const VSAImageValue& selected, const VSAImageValue& highlighted,
                       const VSAImageValue& disabled);
// For highlighted, selected, disabled and normal, in this order: each given
// colour becomes that state's title colour.
void setTitleColorForNormal(const Ref<UIButton>& button, const std::optional<UIColor>& normal,
                            const std::optional<UIColor>& selected,
                            const std::optional<UIColor>& highlighted,
                            const std::optional<UIColor>& disabled);
// A string sets the title, an attributed string the attributed title, a
// number the title of its text ("12"); none sets nothing.
void setTitleValue(const Ref<UIButton>& button, const VSATitleValue& value, UIControlState state);
void setTitlesForNormal(const Ref<UIButton>& button, const VSATitleValue& normal,
                        const VSATitleValue& selected, const VSATitleValue& highlighted,
                        const VSATitleValue& disabled);
void setTitles(const Ref<UIButton>& button, const VSATitleValue& value);

// ---- Image and title ----
// The stored spacing between image and title (none until set). Observable
// under "vsa_spacingBetweenImageAndTitle".
std::optional<double> vsa_spacingBetweenImageAndTitle(const Ref<UIButton>& button);
void setVsa_spacingBetweenImageAndTitle(const Ref<UIButton>& button, std::optional<double> spacing);
// Moves the image to the right of the title, the stored spacing apart (the
// current gap, stored, when none was).
void vsa_makeImageOnRight(const Ref<UIButton>& button);
// Eight arrangements (0 image left of title … 7 title then image at the
// right edge); other values clear both insets. Insets are computed once,
// from the sizes at the time of the call.
int64_t ba_buttonLayoutType(const Ref<UIButton>& button);
void setBa_buttonLayoutType(const Ref<UIButton>& button, int64_t type);
void setupButtonLayout(const Ref<UIButton>& button);

template <class T, class M>
Ref<UIButton> buttonFrame(CGRect frame, const std::optional<std::string>& imgSelected,
                          const std::optional<std::string>& imgNormal,
                          const std::optional<std::string>& imgHighlight, const Ref<T>& target,
                          M action, int64_t mode, UIEdgeInsets contentEdgeInsets) {
    auto button = customButton();
    if (imgSelected) button->setImage(UIImage::imageNamed(*imgSelected), UIControlState::Selected);
    if (imgNormal) button->setImage(UIImage::imageNamed(*imgNormal), UIControlState::Normal);
    if (imgHighlight) {
        button->setImage(UIImage::imageNamed(*imgHighlight), UIControlState::Highlighted);
    }
    addTargetForClickAction(button, target, action);
    button->setFrame(frame);
    button->setContentEdgeInsets(contentEdgeInsets);
    button->imageView()->setContentMode(static_cast<UIViewContentMode>(mode));
    return button;
}
