/*
 * Shows a set of images full screen, one per page of a horizontally paging scroll view, with
 * zooming, tap to close and an optional save button. initWithItems() must come before show(),
 * since loadView() builds a page for each item; pages_ and items_ share their indexes. Images are
 * set at once or later through callbacks, which lay their page out again. Scrolling keeps current_
 * up to date, and double tap and saving act on that page. The browser is itself the delegate of
 * its scroll views and of its transition.
 */
#include "Kits/ImageBrowser/ImageBrowser.h"

#include <algorithm>
#include <cmath>

#include "Core/Runtime.h"
#include "Kits/ImageBrowser/ImageBrowserTransition.h"
#include "Kits/Overlay/Toast.h"
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "Photos/SavedPhotosAlbum.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewAnimation.h"

namespace {

struct BrowserSettings {
    ImageBrowser::URLImageLoader loader;
};

// The loader is kept in the current Runtime, not in a browser, so browsers under the same Runtime
// share it.
BrowserSettings& settings() {
    return platform::Runtime::current().slot<BrowserSettings>();
}

}  // namespace

void ImageBrowser::setURLImageLoader(URLImageLoader loader) {
    settings().loader = std::move(loader);
}

void ImageBrowser::initWithItems(std::vector<ImageBrowserItem> items, size_t startIndex) {
    UIViewController::init();
    items_ = std::move(items);
    // Clamped to the last item: with 5 items a start index of 9 becomes 4. The empty case is split
    // off because size() - 1 would wrap round to a huge number.
    current_ = items_.empty() ? 0 : std::min(startIndex, items_.size() - 1);
    // OverFullScreen leaves the presenter's views in the window, which sourceRectForItem() needs
    // to find where an item came from.
    setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
}

void ImageBrowser::show(const Ref<UIViewController>& from) {
    if (!from || items_.empty()) return;
    auto self = std::static_pointer_cast<ImageBrowser>(shared_from_this());
    setTransitioningDelegate(Weak<UIViewControllerTransitioningDelegate>(self));
    from->presentViewController(self, true, nullptr);
}

void ImageBrowser::close() {
    if (presentingViewController()) dismissViewControllerAnimated(true, nullptr);
}

void ImageBrowser::loadView() {
    auto root = alloc<UIView>();
    root->initWithFrame(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(UIColor::blackColor());
    // Set before buildPages(), because a page layout asks for view(), and without a view that
    // would enter loadView() again.
    setView(root);

    pager_ = alloc<UIScrollView>();
    pager_->initWithFrame(root->bounds());
    pager_->setPagingEnabled(true);
    pager_->setShowsHorizontalScrollIndicator(false);
    pager_->setShowsVerticalScrollIndicator(false);
    // Otherwise UIKit could add safe-area insets and shift the pages away from the offsets
    // computed here.
    pager_->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior::Never);
    pager_->setDelegate(
        Weak<UIScrollViewDelegate>(std::static_pointer_cast<ImageBrowser>(shared_from_this())));
    root->addSubview(pager_);
    buildPages();

    const auto self = std::static_pointer_cast<ImageBrowser>(shared_from_this());
    doubleTap_ = alloc<UITapGestureRecognizer>();
    doubleTap_->initWithTarget(self, &ImageBrowser::doubleTapped);
    doubleTap_->setNumberOfTapsRequired(2);
    singleTap_ = alloc<UITapGestureRecognizer>();
    singleTap_->initWithTarget(self, &ImageBrowser::singleTapped);
    // Without this the first tap of a double tap would already close the browser.
    singleTap_->requireGestureRecognizerToFail(doubleTap_);
    pager_->addGestureRecognizer(doubleTap_);
    pager_->addGestureRecognizer(singleTap_);

    if (std::find(actions_.begin(), actions_.end(), ImageBrowserAction::Save) != actions_.end()) {
        topBar_ = alloc<UIView>();
        // Zero frames are enough here; viewDidLayoutSubviews() places the bar and its button.
        topBar_->initWithFrame(CGRectZero);
        topBar_->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
        saveButton_ = alloc<UIButton>();
        saveButton_->initWithFrame(CGRectZero);
        saveButton_->setTitle("保存", UIControlState::Normal);
        saveButton_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
        saveButton_->addTarget(self, &ImageBrowser::saveTapped, UIControlEvents::TouchUpInside);
        topBar_->addSubview(saveButton_);
        root->addSubview(topBar_);
    }
}

void ImageBrowser::buildPages() {
    pages_.clear();
    const auto self = std::static_pointer_cast<ImageBrowser>(shared_from_this());
    for (size_t i = 0; i < items_.size(); ++i) {
        Page page;
        page.zoom = alloc<UIScrollView>();
        page.zoom->initWithFrame(CGRectZero);
        page.zoom->setMinimumZoomScale(1);
        page.zoom->setMaximumZoomScale(kMaximumZoomScale);
        page.zoom->setShowsHorizontalScrollIndicator(false);
        page.zoom->setShowsVerticalScrollIndicator(false);
        page.zoom->setContentInsetAdjustmentBehavior(
            UIScrollViewContentInsetAdjustmentBehavior::Never);
        page.zoom->setDelegate(Weak<UIScrollViewDelegate>(self));
        page.imageView = alloc<UIImageView>();
        page.imageView->initWithFrame(CGRectZero);
        page.imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
        page.zoom->addSubview(page.imageView);
        pager_->addSubview(page.zoom);
        // The page must be in pages_ before loadImage(), which looks it up by index.
        pages_.push_back(page);
        loadImage(i);
    }
}

// Sources are tried in order: the item's image, its file, then its URL with the placeholder shown
// meanwhile. Without a URL the placeholder stays.
void ImageBrowser::loadImage(size_t index) {
    const ImageBrowserItem& item = items_[index];
    UIImageRef image = item.image;
    if (!image && !item.filePath.empty()) image = UIImage::imageWithContentsOfFile(item.filePath);
    if (image) {
        pages_[index].imageView->setImage(image);
        return;
    }
    pages_[index].imageView->setImage(item.placeholder);
    if (item.url.empty()) return;
    const Weak<ImageBrowser> weak = weakFrom(this);
    if (settings().loader) {
        // The load may end after the browser is gone, so the callback holds it weakly and checks
        // the index again. The new image has its own size, hence the new layout.
        settings().loader(item.url, [weak, index](UIImageRef loaded) {
            auto self = weak.lock();
            if (!self || !loaded || index >= self->pages_.size()) return;
            self->pages_[index].imageView->setImage(loaded);
            self->layoutPage(index);
        });
        return;
    }
    // The app's image loader and cache: a cached image shows at once.
    kits::setImageWithURL(
        *pages_[index].imageView, NSURL::URLWithString(item.url), item.placeholder, 0, {},
        [weak, index](const UIImageRef& image, const std::optional<NSError>&, ImageCacheType,
                      bool finished, const std::optional<NSURL>&) {
            auto self = weak.lock();
            // Only the final image triggers a layout; a failed or partial load leaves the page's
            // frames as they are.
            if (self && image && finished && index < self->pages_.size() && self->isViewLoaded())
                self->layoutPage(index);
        });
}

void ImageBrowser::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const CGRect b = view()->bounds();
    pager_->setFrame(b);
    pager_->setContentSize(CGSizeMake(b.size.width * items_.size(), b.size.height));
    for (size_t i = 0; i < pages_.size(); ++i) layoutPage(i);
    // The start page can be scrolled to only once the width is known: index 2 at width 390 gives
    // offset 780. Doing it on later passes would throw the user back to an earlier position.
    if (!laidOut_) {
        laidOut_ = true;
        pager_->setContentOffset(CGPointMake(b.size.width * current_, 0));
    }
    if (topBar_) {
        topBar_->setFrame(CGRectMake(0, 0, b.size.width, kTopBarHeight));
        // The button ends 10 points from the right edge (60 - 50) and its bottom meets the bar's
        // bottom.
        saveButton_->setFrame(CGRectMake(b.size.width - 60, kTopBarHeight - 44, 50, 44));
    }
}

void ImageBrowser::layoutPage(size_t index) {
    Page& page = pages_[index];
    const CGRect b = view()->bounds();
    // Back to scale 1 first, because the frame and content size below are meant for an unzoomed
    // page. A layout pass therefore undoes the user's zoom.
    page.zoom->setZoomScale(1);
    page.zoom->setFrame(CGRectMake(b.size.width * index, 0, b.size.width, b.size.height));
    const UIImageRef image = page.imageView->image();
    const CGRect fitted =
        image ? fittedRect(image->size(), b.size) : CGRectMake(0, 0, b.size.width, b.size.height);
    // Only the fitted size is used; the image view sits at the origin and centreImage() does the
    // centring through insets.
    page.imageView->setFrame(CGRectMake(0, 0, fitted.size.width, fitted.size.height));
    page.zoom->setContentSize(fitted.size);
    centreImage(*page.zoom);
}

// For a 390x844 page with 390x260 content, dy is 292 and the offset becomes (0, -292). Zoomed to 3
// the content is 1170x780, so dx is 0 and dy is 32. Above scale 1 the offset is left alone, so the
// spot being zoomed does not jump.
void ImageBrowser::centreImage(UIScrollView& zoom) {
    // Keep a smaller-than-the-page image in the middle at every scale.
    const CGSize content = zoom.contentSize();
    const CGSize size = zoom.bounds().size;
    const CGFloat dx = std::max<CGFloat>(0, (size.width - content.width) / 2);
    const CGFloat dy = std::max<CGFloat>(0, (size.height - content.height) / 2);
    zoom.setContentInset(UIEdgeInsetsMake(dy, dx, dy, dx));
    if (zoom.zoomScale() <= 1) zoom.setContentOffset(CGPointMake(-dx, -dy));
}

// A 3000x2000 image on a 390x844 page gets scale min(0.13, 0.422) = 0.13, so the result is 390x260
// at (0, 292). Small images are enlarged the same way. An image without area gets the whole page,
// which also avoids dividing by zero.
CGRect ImageBrowser::fittedRect(CGSize image, CGSize size) {
    if (image.width <= 0 || image.height <= 0) return CGRectMake(0, 0, size.width, size.height);
    const CGFloat scale = std::min(size.width / image.width, size.height / image.height);
    const CGFloat w = image.width * scale;
    const CGFloat h = image.height * scale;
    return CGRectMake((size.width - w) / 2, (size.height - h) / 2, w, h);
}

// The result is in window coordinates, as a null target view means the window. There is none when
// the index is out of range or the source view is gone or off screen.
std::optional<CGRect> ImageBrowser::sourceRectForItem(size_t index) const {
    if (index >= items_.size()) return std::nullopt;
    Ref<UIView> source = items_[index].sourceView.lock();
    if (!source || !source->window()) return std::nullopt;
    return source->convertRectToView(source->bounds(), nullptr);
}

Ref<UIScrollView> ImageBrowser::zoomViewAtIndex(size_t index) const {
    return index < pages_.size() ? pages_[index].zoom : nullptr;
}

Ref<UIImageView> ImageBrowser::imageViewAtIndex(size_t index) const {
    return index < pages_.size() ? pages_[index].imageView : nullptr;
}

void ImageBrowser::scrollViewDidScroll(UIScrollView& scrollView) {
    // The zoom views report here too; only the pager's scrolling changes the page.
    if (&scrollView != pager_.get() || items_.empty()) return;
    const CGFloat w = scrollView.bounds().size.width;
    if (w <= 0) return;
    // Rounding switches pages at the halfway point, also in mid-drag: at width 390, offset 190 is
    // page 0 and 200 is page 1. The clamp covers bouncing past either end.
    const auto page = static_cast<long>(std::lround(scrollView.contentOffset().x / w));
    const size_t index = static_cast<size_t>(std::clamp<long>(page, 0, long(items_.size()) - 1));
    if (index != current_) {
        // The page left behind goes back to its normal size.
        if (current_ < pages_.size()) pages_[current_].zoom->setZoomScale(1);
        current_ = index;
    }
}

std::optional<Ref<UIView>> ImageBrowser::viewForZoomingInScrollView(UIScrollView& scrollView) {
    for (const Page& p : pages_) {
        if (p.zoom.get() == &scrollView) return Ref<UIView>(p.imageView);
    }
    // Reached for the pager, which itself must not zoom.
    return std::nullopt;
}

// Runs at each zoom step, so the insets shrink as the image grows and the image stays in the
// middle.
void ImageBrowser::scrollViewDidZoom(UIScrollView& scrollView) {
    centreImage(scrollView);
}

void ImageBrowser::singleTapped(UITapGestureRecognizer* tap) {
    if (tap && tap->state() == UIGestureRecognizerState::Ended) close();
}

void ImageBrowser::doubleTapped(UITapGestureRecognizer* tap) {
    if (!tap || tap->state() != UIGestureRecognizerState::Ended || current_ >= pages_.size())
        return;
    const Ref<UIScrollView>& zoom = pages_[current_].zoom;
    // Any scale above 1, even one reached by pinching, goes back to 1; otherwise it jumps to the
    // maximum.
    zoom->setZoomScale(zoom->zoomScale() > 1 ? 1 : kMaximumZoomScale, true);
}

void ImageBrowser::saveTapped() {
    saveCurrentImage();
}

void ImageBrowser::saveCurrentImage() {
    if (current_ >= pages_.size()) return;
    // Saves what the page's image view holds at this moment, at the image's own size and not as
    // zoomed.
    UIImageRef image = pages_[current_].imageView->image();
    const Weak<ImageBrowser> weak = weakFrom(this);
    if (!image) {
        Toast::show(view(), "保存失败", 1, ToastPosition::Center);
        return;
    }
    UIImageWriteToSavedPhotosAlbum(
        image,
        [weak](UIImageRef, const std::optional<NSError>& error, void*) {
            // Saving ends later, perhaps after the browser has closed. The isViewLoaded() check
            // keeps view() from loading a view just for the toast.
            if (auto self = weak.lock(); self && self->isViewLoaded()) {
                Toast::show(self->view(), error ? "保存失败" : "保存成功", 1,
                            ToastPosition::Center);
            }
        },
        nullptr);
}

// UIKit asks for this because show() made the browser its own transitioning delegate. One
// transition class serves both directions, told apart by `presenting`.
Ref<UIViewControllerAnimatedTransitioning> ImageBrowser::animationControllerForPresentedController(
    const Ref<UIViewController>&, const Ref<UIViewController>&, const Ref<UIViewController>&) {
    auto t = alloc<ImageBrowserTransition>();
    t->presenting = true;
    return t;
}

Ref<UIViewControllerAnimatedTransitioning> ImageBrowser::animationControllerForDismissedController(
    const Ref<UIViewController>&) {
    auto t = alloc<ImageBrowserTransition>();
    t->presenting = false;
    return t;
}
