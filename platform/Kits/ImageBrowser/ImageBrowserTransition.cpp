/*
 * Runs both directions of the browser's transition through one routine, with `presenting` choosing
 * which controller is looked up and which way frame and alpha run. It asks the browser for the
 * current page's image view and source rectangle, then either fades the whole view or flies a
 * temporary image view between the two places. Each path ends in completeTransition(true): at once
 * when the browser or container is absent, otherwise from the animation's completion block.
 */
#include "Kits/ImageBrowser/ImageBrowserTransition.h"

#include "Kits/ImageBrowser/ImageBrowser.h"
#include "UIKit/UIViewAnimation.h"

double ImageBrowserTransition::transitionDuration(
    const Ref<UIViewControllerContextTransitioning>&) const {
    return ImageBrowser::kTransitionDuration;
}

void ImageBrowserTransition::animateTransition(
    const Ref<UIViewControllerContextTransitioning>& context) {
    const std::string& key = presenting ? UITransitionContextToViewControllerKey
                                        : UITransitionContextFromViewControllerKey;
    auto browser = std::dynamic_pointer_cast<ImageBrowser>(context->viewControllerForKey(key));
    Ref<UIView> container = context->containerView();
    if (!browser || !container) {
        context->completeTransition(true);
        return;
    }
    Ref<UIView> view = browser->view();
    if (presenting) {
        view->setFrame(context->finalFrameForViewController(browser));
        container->addSubview(view);
        // The page must have its final frame before it is measured below, so layout cannot wait
        // for the next pass.
        view->layoutIfNeeded();
    }
    const double duration = transitionDuration(context);
    const size_t index = browser->currentIndex();
    Ref<UIImageView> page = browser->imageViewAtIndex(index);
    const std::optional<CGRect> source = browser->sourceRectForItem(index);

    if (!source || !page || !page->image()) {
        // Nothing to zoom from or to: the browser fades.
        view->setAlpha(presenting ? 0 : 1);
        UIView::animateWithDuration(
            duration, [&] { view->setAlpha(presenting ? 1 : 0); },
            [context](bool) { context->completeTransition(true); });
        return;
    }

    // A stand-in image flies between the source and the page while the
    // backdrop fades; the page's own image shows again at the end.
    const CGRect onPage = page->convertRectToView(page->bounds(), container);
    // The null view stands for window coordinates, so both ends of the flight are in the
    // container's space.
    const CGRect from = container->convertRectFromView(*source, nullptr);
    auto flying = alloc<UIImageView>();
    flying->initWithImage(page->image());
    flying->setContentMode(UIViewContentMode::ScaleAspectFill);
    flying->setClipsToBounds(true);
    flying->setFrame(presenting ? from : onPage);
    container->addSubview(flying);
    page->setHidden(true);
    view->setAlpha(presenting ? 0 : 1);
    UIView::animateWithDuration(
        duration,
        [&] {
            flying->setFrame(presenting ? onPage : from);
            view->setAlpha(presenting ? 1 : 0);
        },
        [context, flying, page](bool) {
            // This block runs after the function has returned, so it holds its own references to
            // the views and the context.
            flying->removeFromSuperview();
            page->setHidden(false);
            context->completeTransition(true);
        });
}
