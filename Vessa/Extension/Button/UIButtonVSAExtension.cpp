/*
 * Adds button helpers as free functions: a larger touch area, images and titles given as loosely
 * typed values, and insets that place image and title relative to each other. Variant values are
 * resolved here to an image or a text and set for four states in one fixed order. Spacing and
 * layout type are kept on the button as associated values, so they last between calls without a
 * subclass. vsa_makeImageOnRight and setupButtonLayout write the same two inset properties, so the
 * later call wins.
 */
#include "Vessa/Extension/Button/UIButtonVSAExtension.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Core/Associated.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

// Optional, so that a spacing never set differs from a spacing of 0; vsa_makeImageOnRight measures
// the gap only in the first case.
const AssociatedKey<std::optional<double>> kSpacingKey;
const AssociatedKey<int64_t> kLayoutTypeKey;
constexpr const char* kSpacingProperty = "vsa_spacingBetweenImageAndTitle";

// Resolves links and ".." parts to an absolute path. A path that doesn't exist fails and gives an
// empty string, which isAppFile and isInside take as no match.
std::string realPath(const std::string& path) {
    if (path.empty()) return {};
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return {};
    return buffer;
}

// Compares text, so both paths must be resolved first. The slash test keeps out siblings: for
// folder /a/Doc, /a/Doc/x passes, while /a/Docs/x has an "s" at index 6 and fails. The folder
// itself fails too.
bool isInside(const std::string& path, const std::string& folder) {
    // An empty folder, from a root that couldn't be resolved, would be a prefix of every absolute
    // path and let each one pass.
    if (folder.empty()) return false;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// A file path from outside (a server field, a message) must not reach files
// of the system or of other programs: only the app's own folders are read.
bool isAppFile(const std::string& path) {
    const std::string file = realPath(path);
    if (file.empty()) return false;
    std::vector<std::string> roots = {NSBundle::mainBundle()->resourcePath(),
                                      NSTemporaryDirectory()};
    for (auto dir : {NSDocumentDirectory, NSCachesDirectory}) {
        for (const auto& p : NSSearchPathForDirectoriesInDomains(dir, NSUserDomainMask, true)) {
            roots.push_back(p);
        }
    }
    for (const auto& root : roots) {
        // The root is resolved because the file was: on Apple's systems /var is a link to
        // /private/var, and an unresolved root would not match.
        if (isInside(file, realPath(root))) return true;
    }
    return false;
}

// Keeps 15 significant digits and drops trailing zeros: 3.0 gives "3", 0.1 + 0.2 gives "0.3", and
// 1e15 turns to "1e+15".
std::string numberText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// States in the order the four-value setters apply them.
struct Four {
    UIControlState state;
    int index;  // 0 normal, 1 selected, 2 highlighted, 3 disabled
};
// The index points into the array each setter builds as normal, selected, highlighted, disabled;
// those arrays must keep that order.
constexpr Four kSetterOrder[] = {{UIControlState::Highlighted, 2},
                                 {UIControlState::Selected, 1},
                                 {UIControlState::Disabled, 3},
                                 {UIControlState::Normal, 0}};

}  // namespace

void setEnLargeEdge(const Ref<UIButton>& button, CGFloat size) {
    setEnlargeEdgeWithTop(button, size, size, size, size);
}

void setEnlargeEdgeWithTop(const Ref<UIButton>& button, CGFloat top, CGFloat right, CGFloat bottom,
                           CGFloat left) {
    if (!button) return;
    // Passing through float limits the precision: 0.1 comes out as about 0.1000000015.
    auto f = [](CGFloat v) { return static_cast<CGFloat>(static_cast<float>(v)); };
    // The parameters run top, right, bottom, left, but UIEdgeInsetsMake takes top, left, bottom,
    // right, hence the swap.
    button->setHitTestEdgeInsets(UIEdgeInsetsMake(f(top), f(left), f(bottom), f(right)));
}

CGRect enlargedRect(const Ref<UIButton>& button) {
    return button ? button->enlargedRect() : CGRectZero;
}

Ref<UIButton> customButton() {
    return UIButton::buttonWithType(UIButtonType::Custom);
}

// Text starting with a slash is read as a file path, other text as an image name. Null means no
// usable image, and a number is logged and gives null.
UIImageRef imageFromImageValue(const VSAImageValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (text->empty()) return nullptr;
        if ((*text)[0] != '/') return UIImage::imageNamed(*text);
        if (!isAppFile(*text)) {
            LOG_WARNING("image file outside the app's folders, %s", text->c_str());
            return nullptr;
        }
        return UIImage::imageWithContentsOfFile(*text);
    }
    if (const auto* image = std::get_if<UIImageRef>(&value)) return *image;
    if (const auto* number = std::get_if<double>(&value)) {
        LOG_WARNING("unsupport image, %s", numberText(*number).c_str());
    }
    return nullptr;
}

// A value that yields no image skips its state and leaves the image there in place, so this can't
// clear one. The colour setter treats an absent colour the same way.
void setImageForNormal(const Ref<UIButton>& button, const VSAImageValue& normal,
                       const VSAImageValue& selected, const VSAImageValue& highlighted,
                       const VSAImageValue& disabled) {
    if (!button) return;
    const VSAImageValue* values[] = {&normal, &selected, &highlighted, &disabled};
    for (const auto& s : kSetterOrder) {
        if (auto image = imageFromImageValue(*values[s.index])) button->setImage(image, s.state);
    }
}

void setTitleColorForNormal(const Ref<UIButton>& button, const std::optional<UIColor>& normal,
                            const std::optional<UIColor>& selected,
                            const std::optional<UIColor>& highlighted,
                            const std::optional<UIColor>& disabled) {
    if (!button) return;
    const std::optional<UIColor>* values[] = {&normal, &selected, &highlighted, &disabled};
    for (const auto& s : kSetterOrder) {
        if (*values[s.index]) button->setTitleColor(*values[s.index], s.state);
    }
}

void setTitleValue(const Ref<UIButton>& button, const VSATitleValue& value, UIControlState state) {
    if (!button) return;
    if (const auto* text = std::get_if<std::string>(&value)) {
        button->setTitle(*text, state);
    } else if (const auto* attributed = std::get_if<NSAttributedString>(&value)) {
        button->setAttributedTitle(*attributed, state);
    } else if (const auto* number = std::get_if<double>(&value)) {
        button->setTitle(numberText(*number), state);
    }
}

// Unset values are skipped and keep the state's title. A null button is caught in setTitleValue.
void setTitlesForNormal(const Ref<UIButton>& button, const VSATitleValue& normal,
                        const VSATitleValue& selected, const VSATitleValue& highlighted,
                        const VSATitleValue& disabled) {
    const VSATitleValue* values[] = {&normal, &selected, &highlighted, &disabled};
    for (const auto& s : kSetterOrder) {
        if (!std::holds_alternative<std::monostate>(*values[s.index])) {
            setTitleValue(button, *values[s.index], s.state);
        }
    }
}

void setTitles(const Ref<UIButton>& button, const VSATitleValue& value) {
    setTitlesForNormal(button, value, value, value, value);
}

std::optional<double> vsa_spacingBetweenImageAndTitle(const Ref<UIButton>& button) {
    return button ? kSpacingKey.get(*button) : std::nullopt;
}

void setVsa_spacingBetweenImageAndTitle(const Ref<UIButton>& button,
                                        std::optional<double> spacing) {
    if (!button) return;
    // The store happens between the two notices so that observers see the change. Setting no value
    // makes the next vsa_makeImageOnRight measure the gap afresh.
    button->willChangeValueForKey(kSpacingProperty);
    kSpacingKey.set(*button, spacing);
    button->didChangeValueForKey(kSpacingProperty);
}

void vsa_makeImageOnRight(const Ref<UIButton>& button) {
    if (!button) return;
    // The label must fit its text first, since its width and left edge are read next.
    button->titleLabel()->sizeToFit();
    const CGRect title = button->titleLabel()->frame();
    const CGRect image = button->imageView()->frame();
    // The gap is measured while image and title still stand in their usual order, then kept; once
    // the insets have swapped them, the same subtraction would no longer give it. A title starting
    // at 28 and an image ending at 20 give 8.
    if (!vsa_spacingBetweenImageAndTitle(button)) {
        setVsa_spacingBetweenImageAndTitle(button, CGRectGetMinX(title) - CGRectGetMaxX(image));
    }
    const CGFloat s = static_cast<float>(*vsa_spacingBetweenImageAndTitle(button));
    const UIEdgeInsets c = button->contentEdgeInsets();
    // Equal and opposite insets move an item without resizing it. With title 60 wide, image 20,
    // gap 8 and no content insets, the image moves right by 68 and the title left by 28: title at
    // 0 to 60, image at 68 to 88.
    const CGFloat a = title.size.width + s + c.right;
    button->setImageEdgeInsets(UIEdgeInsetsMake(0, a, 0, -a));
    const CGFloat b = image.size.width + s + c.left;
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, -b, 0, b));
}

// A null button reads as 0, which is also a real layout type.
int64_t ba_buttonLayoutType(const Ref<UIButton>& button) {
    return button ? kLayoutTypeKey.get(*button) : 0;
}

void setBa_buttonLayoutType(const Ref<UIButton>& button, int64_t type) {
    if (!button) return;
    // Stored first, because setupButtonLayout reads the type back from the button.
    kLayoutTypeKey.set(*button, type);
    setupButtonLayout(button);
}

// Sizes are measured at the call, so run it again after the title, image or content insets change.
void setupButtonLayout(const Ref<UIButton>& button) {
    if (!button) return;
    const CGSize imageSize = button->imageView()->bounds().size;
    const CGSize titleSize = button->titleLabel()->intrinsicContentSize();
    const CGFloat iw = imageSize.width, ih = imageSize.height;
    const CGFloat tw = titleSize.width, th = titleSize.height;
    // The content insets' left value serves as the gap between the two.
    const CGFloat s = button->contentEdgeInsets().left;
    using H = UIControlContentHorizontalAlignment;
    // The inset braces below list top, left, bottom, right. An empty alignment leaves the button's
    // present one, even one set by an earlier type.
    struct Layout {
        UIEdgeInsets image, title;
        std::optional<H> alignment;
    };
    Layout l{};
    switch (ba_buttonLayoutType(button)) {
        case 0:
            l = {{0, 0, 0, s}, {0, s, 0, 0}, std::nullopt};
            break;
        // Image right of the title. In centred content an inset moves an item by half: with tw 60,
        // iw 20 and s 8 the image moves right by 64 and the title left by 24, leaving a gap of 8.
        case 1:
            l = {{0, tw + s, 0, -tw}, {0, -iw - s, 0, iw}, std::nullopt};
            break;
        // Image above the title, both centred on one vertical line; type 3 mirrors it with the
        // image below.
        case 2:
            l = {{-th - s, 0, 0, -tw}, {0, -iw, -ih - s, 0}, std::nullopt};
            break;
        case 3:
            l = {{0, 0, -th - s, -tw}, {-ih - s, -iw, 0, 0}, std::nullopt};
            break;
        case 4:
            l = {{0, 0, 0, 0}, {0, s, 0, 0}, H::Left};
            break;
        // With left alignment the left inset counts in full: the title moves left by iw to the
        // edge and the image right by tw + s, past it.
        case 5:
            l = {{0, tw + s, 0, 0}, {0, -iw, 0, 0}, H::Left};
            break;
        case 6:
            l = {{0, 0, 0, s}, {0, 0, 0, 0}, H::Right};
            break;
        // The mirror of type 5 against the right edge: the image moves right by tw, the title left
        // by iw + s.
        case 7:
            l = {{0, 0, 0, -tw}, {0, 0, 0, iw + s}, H::Right};
            break;
        // An unknown type resets both insets to zero and leaves the alignment alone.
        default:
            break;
    }
    button->setImageEdgeInsets(l.image);
    button->setTitleEdgeInsets(l.title);
    if (l.alignment) button->setContentHorizontalAlignment(*l.alignment);
}
