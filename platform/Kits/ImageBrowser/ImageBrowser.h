#pragma once
// A full-screen image browser: one page per image, paged sideways; each
// page zooms between 1× and 2× on a double tap; a single tap closes the
// browser. It opens by zooming the image out of the view it was tapped in
// (0.3 s) and closes by zooming back into the source view of the page then
// shown; an item without a source view in a window fades instead. The top
// bar can offer saving the shown image to the photo album.
//
// Items show an image given directly, a file, or a URL (with a placeholder
// until the image arrives through the app's remote image loader, or a
// loader installed in its place).
#include <functional>
#include <string>
#include <vector>

#include "UIKit/Image/UIImage.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIViewControllerTransitioning.h"

struct ImageBrowserItem {
    UIImageRef image;
    std::string filePath;
    std::string url;
    UIImageRef placeholder;
    Weak<UIView> sourceView;
};

enum class ImageBrowserAction { Save };

class ImageBrowser : public UIViewController,
                     public UIViewControllerTransitioningDelegate,
                     public UIScrollViewDelegate {
    PF_CLASS(ImageBrowser, UIViewController)
  public:
    static constexpr double kTransitionDuration = 0.3;
    static constexpr CGFloat kMaximumZoomScale = 2;
    static constexpr CGFloat kTopBarHeight = 64;

    // Loads the image of a URL item and calls back on the main queue with
    // the image, or nullptr when it could not be had.
    using URLImageLoader =
        std::function<void(const std::string& url, std::function<void(UIImageRef)> done)>;
    // The loader every browser uses for URL items instead of the remote
    // image loader (process-wide; empty: the remote image loader).
    static void setURLImageLoader(URLImageLoader loader);

    void initWithItems(std::vector<ImageBrowserItem> items, size_t startIndex);
    const std::vector<ImageBrowserItem>& items() const { return items_; }
    void setToolbarActions(std::vector<ImageBrowserAction> actions) {
        actions_ = std::move(actions);
    }

    // Presents the browser over `from`, zooming out of the start item's
    // source view.
    void show(const Ref<UIViewController>& from);
    // Closes it, zooming back into the shown item's source view.
    void close();

    size_t currentIndex() const { return current_; }
    const Ref<UIScrollView>& pagingView() const { return pager_; }
    // The zooming scroll view and image view of page `index`.
    Ref<UIScrollView> zoomViewAtIndex(size_t index) const;
    Ref<UIImageView> imageViewAtIndex(size_t index) const;
    // The top bar's save button; nullptr without the save action.
    const Ref<UIButton>& saveButton() const { return saveButton_; }
    // Saves the shown image to the photo album and tells the user.
    void saveCurrentImage();

    void loadView() override;
    void viewDidLayoutSubviews() override;

    // Transitions.
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForPresentedController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>& source) override;
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        const Ref<UIViewController>& dismissed) override;

    // Paging and zooming.
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    std::optional<Ref<UIView>> viewForZoomingInScrollView(UIScrollView& scrollView) override;
    void scrollViewDidZoom(UIScrollView& scrollView) override;

    // Where `image` sits on a page of `size`: fitted, centred.
    static CGRect fittedRect(CGSize image, CGSize size);
    // The frame of item `index`'s source view in window coordinates, when
    // it has one in a window.
    std::optional<CGRect> sourceRectForItem(size_t index) const;

  private:
    struct Page {
        Ref<UIScrollView> zoom;
        Ref<UIImageView> imageView;
    };
    void buildPages();
    void layoutPage(size_t index);
    void loadImage(size_t index);
    void singleTapped(UITapGestureRecognizer* tap);
    void doubleTapped(UITapGestureRecognizer* tap);
    void saveTapped();
    void centreImage(UIScrollView& zoom);

    std::vector<ImageBrowserItem> items_;
    std::vector<ImageBrowserAction> actions_;
    size_t current_ = 0;
    Ref<UIScrollView> pager_;
    std::vector<Page> pages_;
    Ref<UIView> topBar_;
    Ref<UIButton> saveButton_;
    Ref<UITapGestureRecognizer> singleTap_;
    Ref<UITapGestureRecognizer> doubleTap_;
    bool laidOut_ = false;
};
