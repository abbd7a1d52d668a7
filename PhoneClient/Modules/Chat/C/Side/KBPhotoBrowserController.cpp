/*
 * Builds an image viewer from a scroll view, an image view inside it and gesture recognizers that
 * lead into the controller's actions. initWithImage() loads the view first, which creates both
 * views, and then lays the image out in them. Zooming takes two paths: a pinch goes through the
 * scroll view's delegate calls and is centred with insets, while a double tap sets a transform on
 * the image view and insets of its own. A long press opens a sheet whose choice leads to save(),
 * which asks for photo access before it writes and then reports the outcome.
 */
#include "PhoneClient/Modules/Chat/C/Side/KBPhotoBrowserController.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "Kits/Logging/LogFacade.h"
#include "Photos/PHPhotoLibrary.h"
#include "Photos/SavedPhotosAlbum.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "ui/Category/UIColorHex.h"

// Needs an object that a Ref already owns, so it works from viewDidLoad() on but not in a
// constructor.
Ref<KBPhotoBrowserController> KBPhotoBrowserController::me() {
    return std::static_pointer_cast<KBPhotoBrowserController>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<KBPhotoBrowserController> KBPhotoBrowserController::initWithImage(UIImageRef image) {
    auto vc = alloc<KBPhotoBrowserController>();
    vc->init();
    // Must come before setImage(): viewDidLoad() creates the image view but does not apply image_,
    // so an image set earlier would be stored and not shown.
    vc->loadViewIfNeeded();
    vc->setImage(std::move(image));
    vc->view()->setBackgroundColor(ColorWithHexString("#000000", 0.9));
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(vc, &KBPhotoBrowserController::viewTap);
    // The background's tap sees the image's taps too: it waits, like the
    // image's own single tap, until they are not a double tap, or a double
    // tap would close the viewer instead of zooming.
    if (vc->twice_) tap->requireGestureRecognizerToFail(vc->twice_);
    vc->view()->addGestureRecognizer(tap);
    return vc;
}

void KBPhotoBrowserController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The factor the next double tap will apply, not the one in effect.
    scale_ = 2;
    const auto self = me();
    scrollView_ = alloc<UIScrollView>();
    scrollView_->initWithFrame(view()->bounds());
    scrollView_->setDelegate(Weak<UIScrollViewDelegate>(self));
    scrollView_->setMinimumZoomScale(kMinimumZoom);
    scrollView_->setMaximumZoomScale(kMaximumZoom);
    view()->addSubview(scrollView_);

    imageView_ = alloc<UIImageView>();
    imageView_->init();
    // UIKit image views ignore touches by default, and without this none of the three recognizers
    // below would fire.
    imageView_->setUserInteractionEnabled(true);
    auto single = alloc<UITapGestureRecognizer>();
    single->initWithTarget(self, &KBPhotoBrowserController::gestureTapAction);
    auto twice = twice_ = alloc<UITapGestureRecognizer>();
    twice->initWithTarget(self, &KBPhotoBrowserController::gestureTwiceAction);
    twice->setNumberOfTapsRequired(2);
    // A single tap closes the viewer, so it has to wait until a second tap can no longer follow.
    single->requireGestureRecognizerToFail(twice);
    auto press = alloc<UILongPressGestureRecognizer>();
    press->initWithTarget(self, &KBPhotoBrowserController::gestureLongAction);
    imageView_->addGestureRecognizer(single);
    imageView_->addGestureRecognizer(twice);
    imageView_->addGestureRecognizer(press);
    scrollView_->addSubview(imageView_);
}

void KBPhotoBrowserController::setImage(UIImageRef image) {
    image_ = std::move(image);
    // Before the view has loaded the image is just kept.
    if (!imageView_) return;
    imageView_->setImage(image_);
    const CGSize bounds = scrollView_->bounds().size;
    const CGFloat W = bounds.width, H = bounds.height;
    const CGSize size = image_ ? image_->size() : CGSize{0, 0};
    // Nothing to lay out for an image without an area: the fit below
    // divides by its width.
    if (size.width <= 0 || size.height <= 0) {
        imageView_->setFrame(CGRectMake(W / 2, H / 2, 0, 0));
        return;
    }
    // The height the image has when its width is scaled to W. Taking the smaller value on each
    // axis shrinks a wide image in proportion and leaves a narrow one at its own size: with W =
    // 400, 1000x500 gives fitted = 200 and a 400x200 frame, while 100x50 also gives 200 but stays
    // 100x50.
    const CGFloat fitted = W * size.height / size.width;
    const CGFloat w = size.width < W ? size.width : W;
    const CGFloat h = size.height < fitted ? size.height : fitted;
    imageView_->setFrame(CGRectMake(W / 2 - w / 2, H / 2 - h / 2, w, h));
}

void KBPhotoBrowserController::viewTap() {
    dismissViewControllerAnimated(true);
}

void KBPhotoBrowserController::gestureTapAction(UITapGestureRecognizer*) {
    dismissViewControllerAnimated(true);
}

void KBPhotoBrowserController::gestureTwiceAction(UITapGestureRecognizer*) {
    // Starting from 2, the first double tap enlarges to 2 and stores 1, and the second returns to
    // 1 and stores 2.
    const CGFloat factor = scale_;
    const Ref<UIImageView> imageView = imageView_;
    UIView::animateWithDuration(0.5, [imageView, factor] {
        imageView->setTransform(CGAffineTransformMakeScale(factor, factor));
    });
    scale_ = scale_ == 1 ? 2 : 1;
    // Read after the transform is set, so the size already includes the new factor.
    const CGRect frame = imageView_->frame();
    const CGFloat screenH = UIScreen::mainScreen()->bounds().size.height;
    UIEdgeInsets insets = scrollView_->contentInset();
    // A view doubled about its centre overhangs its old frame by a quarter of the new width on
    // each side: 300 becomes 600, and 600 / 4 = 150 is the part that scrolling must reach.
    insets.left = insets.right = frame.size.width / 4;
    if (frame.size.height > screenH) insets.top = insets.bottom = (frame.size.height - screenH) / 2;
    scrollView_->setContentInset(insets);
}

void KBPhotoBrowserController::gestureLongAction(UILongPressGestureRecognizer* press) {
    // A long press reports several states while the finger is down; reacting to the first one
    // alone opens one sheet per press.
    if (!press || press->state() != UIGestureRecognizerState::Began) return;
    sheet_ = alloc<UIActionSheet>();
    sheet_->initWithTitle("", std::weak_ptr<UIActionSheetDelegate>(me()), std::string("取消"),
                          {"保存"});
    sheet_->showInView(view());
}

void KBPhotoBrowserController::clickedButtonAtIndex(UIActionSheet&, int64_t buttonIndex) {
    // Index 0 is taken as the save button; other indexes do nothing.
    if (buttonIndex == 0) save();
}

void KBPhotoBrowserController::save() {
    if (!image_) return;
    // The viewer can be closed while the system asks for access or writes. The callbacks hold the
    // image strongly, so saving still finishes, but the viewer weakly, so the message is skipped
    // once it has gone and just the log line remains.
    const Weak<KBPhotoBrowserController> weak = me();
    const UIImageRef image = image_;
    auto tell = [weak](bool saved) {
        LOG_INFO(saved ? "保存图片成功" : "保存图片失败");
        if (auto self = weak.lock())
            RXHUD::showMessage(std::string(saved ? kSaved : kSaveFailed), self->view());
    };
    PHPhotoLibrary::requestAuthorization([image, tell](PHAuthorizationStatus status) {
        // A status other than Authorized counts as a failed save, and nothing is written.
        if (status != PHAuthorizationStatus::Authorized) {
            tell(false);
            return;
        }
        UIImageWriteToSavedPhotosAlbum(
            image, [tell](UIImageRef, const std::optional<NSError>& error, void*) { tell(!error); },
            nullptr);
    });
}

std::optional<Ref<UIView>> KBPhotoBrowserController::viewForZoomingInScrollView(UIScrollView&) {
    return Ref<UIView>(imageView_);
}

void KBPhotoBrowserController::centre(UIScrollView& scrollView, const Ref<UIView>& view) {
    if (!view) return;
    const CGSize outer = scrollView.bounds().size, inner = view->frame().size;
    // Half the free space on each side, or 0 when the view is larger: in a height of 800, a view
    // 400 high gets 200, and one 1000 high would get -100 and is held at 0.
    const CGFloat top = std::max<CGFloat>((outer.height - inner.height) / 2, 0);
    const CGFloat side = std::max<CGFloat>((outer.width - inner.width) / 2, 0);
    scrollView.setContentInset(UIEdgeInsets{top, side, top, side});
}

void KBPhotoBrowserController::scrollViewDidZoom(UIScrollView& scrollView) {
    centre(scrollView, imageView_);
}

void KBPhotoBrowserController::scrollViewDidEndZooming(UIScrollView& scrollView,
                                                       const Ref<UIView>& view, CGFloat) {
    if (!view) return;
    CGRect frame = view->frame();
    // setImage() placed the view with a centring origin. Left in place, it would add to the
    // centring insets set below and push the image off the middle.
    frame.origin = CGPointMake(0, 0);
    view->setFrame(frame);
    centre(scrollView, view);
}
