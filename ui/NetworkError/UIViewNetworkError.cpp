/*
 * Puts an error overlay on a view and takes it off again, keeping the container, the tap and the
 * tap's delegate as associated values of that view. Both show functions first hide what is there,
 * then build the container and label, place them by the view's current bounds and attach the tap.
 * The tap goes on the view itself, not on the overlay, so hiddenNetworkError has to undo the two
 * separately.
 */
#include "ui/NetworkError/UIViewNetworkError.h"

#include "Core/MainThreadChecker.h"
#include "Core/Associated.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITouch.h"

// Answering false keeps the tap from seeing the touch, which leaves it to the bar. A touch without
// a view is let through.
std::optional<bool> NetworkErrorTapGate::shouldReceiveTouch(UIGestureRecognizer&, UITouch& touch) {
    return !networkerror::isBottomBarOrItemView(touch.view());
}

namespace networkerror {
namespace {

const AssociatedKey<Ref<UIView>> kErrorViewKey;
const AssociatedKey<Ref<UITapGestureRecognizer>> kTapKey;
const AssociatedKey<Ref<NSObject>> kTapGateKey;

// The fitted size matters to the picture overlay, which derives its whole layout from it; the
// sheet overlay sets its own frame instead.
Ref<UILabel> makeLabel(const std::string& message, const UIFont& font, const UIColor& color) {
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectZero);
    label->setNumberOfLines(2);
    label->setTextAlignment(NSTextAlignment::Center);
    label->setText(message);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    label->sizeToFit();
    return label;
}

void attachTap(UIView& view, const Ref<UITapGestureRecognizer>& tap) {
    auto gate = alloc<NetworkErrorTapGate>();
    // The tap holds its delegate weakly, so this entry is what keeps the gate alive; without it
    // the gate would be gone when this function returns.
    kTapGateKey.set(view, gate);
    tap->setDelegate(Weak<UIGestureRecognizerDelegate>(gate));
    setTapRefreshGestureRecognizer(view, tap);
    view.addGestureRecognizer(tap);
}

}  // namespace

Ref<UIView> errorView(const UIView& view) {
    return kErrorViewKey.get(view);
}
void setErrorView(UIView& view, const Ref<UIView>& container) {
    if (container)
        kErrorViewKey.set(view, container);
    else
        kErrorViewKey.remove(view);
}
Ref<UITapGestureRecognizer> tapRefreshGestureRecognizer(const UIView& view) {
    return kTapKey.get(view);
}
void setTapRefreshGestureRecognizer(UIView& view, const Ref<UITapGestureRecognizer>& tap) {
    if (tap)
        kTapKey.set(view, tap);
    else
        kTapKey.remove(view);
}

bool isBottomBarOrItemView(const Ref<UIView>& view) {
    if (!view) return false;
    for (const char* name : {"BottomBarView", "BottomBarItemView"}) {
        const ClassInfo* cls = NSClassFromString(name);
        if (cls && view->isKindOfClass(*cls)) return true;
    }
    return false;
}

void hiddenNetworkError(UIView& view) {
    if (PF_REQUIRE_MAIN("hiddenNetworkError")) return;
    if (auto container = errorView(view)) {
        if (container->superview()) container->removeFromSuperview();
        setErrorView(view, nullptr);
    }
    // Checked apart from the container, so a tap is cleaned up even if no overlay is stored. The
    // delegate is cleared before the gate is released.
    if (auto tap = tapRefreshGestureRecognizer(view)) {
        tap->setDelegate(Weak<UIGestureRecognizerDelegate>());
        view.removeGestureRecognizer(tap);
        setTapRefreshGestureRecognizer(view, nullptr);
        kTapGateKey.remove(view);
    }
}

void showPictureOverlay(UIView& view, const std::string& message, UIImageRef image,
                        const Ref<UITapGestureRecognizer>& tap) {
    if (PF_REQUIRE_MAIN("showNetworkMessage")) return;
    // Must come before the new container is stored, as that would overwrite the only record by
    // which the old one is found.
    hiddenNetworkError(view);
    if (!image) image = UIImage::imageNamed(kDefaultImageName);
    auto picture = alloc<UIImageView>();
    picture->initWithImage(image);
    // If the default picture cannot be found either, its size counts as zero and the message still
    // appears.
    const CGSize pictureSize = image ? image->size() : CGSizeZero;

    auto container = alloc<UIView>();
    container->initWithFrame(CGRectZero);
    setErrorView(view, container);
    auto label = makeLabel(message, UIFont::systemFontOfSize(14),
                           UIColor::colorWithRed(181 / 255.0, 183 / 255.0, 184 / 255.0, 1));
    container->addSubview(label);
    container->addSubview(picture);

    const CGSize labelSize = label->frame().size;
    const CGRect bounds = view.bounds();
    const CGFloat total = labelSize.height + pictureSize.height + kPictureGap;
    // Centres the block and then lifts it by one gap. In a 320 by 480 view, a 100 by 34 label and
    // an 80 by 80 picture give a total of 130 and a frame origin of (110, 159).
    container->setFrame(CGRectMake((bounds.size.width - labelSize.width) / 2,
                                   (bounds.size.height - total) / 2 - kPictureGap, labelSize.width,
                                   total));
    // A picture wider than the label gets a negative x and sticks out equally on both sides: 140
    // over 100 gives -20.
    picture->setFrame(CGRectMake((labelSize.width - pictureSize.width) / 2, 0, pictureSize.width,
                                 pictureSize.height));
    label->setFrame(
        CGRectMake(0, pictureSize.height + kPictureGap, labelSize.width, labelSize.height));
    view.addSubview(container);
    attachTap(view, tap);
}

void showSheetOverlay(UIView& view, const std::string& message,
                      const Ref<UITapGestureRecognizer>& tap) {
    if (PF_REQUIRE_MAIN("showNetworkErrorOnlyMessage")) return;
    hiddenNetworkError(view);
    const CGRect bounds = view.bounds();
    auto container = alloc<UIView>();
    container->initWithFrame(bounds);
    container->setBackgroundColor(UIColor::whiteColor());
    setErrorView(view, container);
    auto label =
        makeLabel(message, UIFont::systemFontOfSize(12), UIColor::colorWithRed(0.6, 0.6, 0.6, 1));
    container->addSubview(label);
    // Replaces the fitted frame with a full-width strip, at y = 234 in a view 480 points high.
    label->setFrame(CGRectMake(0, (bounds.size.height - kSheetLabelHeight) / 2, bounds.size.width,
                               kSheetLabelHeight));
    view.addSubview(container);
    attachTap(view, tap);
}

}  // namespace networkerror
