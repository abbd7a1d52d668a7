#include "UIKit/UIImageView.h"

#include "Core/MainThreadChecker.h"

#define PF_IMAGE_VIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
bool sameSize(const UIImageRef& a, const UIImageRef& b) {
    const CGSize sa = a ? a->size() : CGSizeZero;
    const CGSize sb = b ? b->size() : CGSizeZero;
    return sa.width == sb.width && sa.height == sb.height;
}
}  // namespace

UIImageView::UIImageView() {
    setDefaultUserInteractionEnabled(false);
}

void UIImageView::initWithImage(const UIImageRef& image) {
    initWithImage(image, nullptr);
}

void UIImageView::initWithImage(const UIImageRef& image, const UIImageRef& highlightedImage) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.initWithImage");
    const CGSize size = image ? image->size() : CGSizeZero;
    initWithFrame(CGRectMake(0, 0, size.width, size.height));
    image_ = image;
    highlightedImage_ = highlightedImage;
    updateContents();
}

void UIImageView::setImage(UIImageRef image) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setImage");
    if (image == image_) return;
    const UIImageRef before = shownImage();
    image_ = std::move(image);
    if (!sameSize(before, shownImage())) invalidateIntrinsicContentSize();
    updateContents();
}

void UIImageView::setHighlightedImage(UIImageRef image) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setHighlightedImage");
    if (image == highlightedImage_) return;
    const UIImageRef before = shownImage();
    highlightedImage_ = std::move(image);
    if (!sameSize(before, shownImage())) invalidateIntrinsicContentSize();
    updateContents();
}

void UIImageView::setHighlighted(bool highlighted) {
    PF_IMAGE_VIEW_MUTATOR("UIImageView.setHighlighted");
    if (highlighted == highlighted_) return;
    const UIImageRef before = shownImage();
    highlighted_ = highlighted;
    if (!sameSize(before, shownImage())) invalidateIntrinsicContentSize();
    updateContents();
}

const UIImageRef& UIImageView::shownImage() const {
    return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
}

CGSize UIImageView::sizeThatFits(CGSize) const {
    const UIImageRef& image = shownImage();
    return image ? image->size() : CGSizeZero;
}

CGSize UIImageView::intrinsicContentSize() const {
    const UIImageRef& image = shownImage();
    if (!image) return CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric);
    return image->size();
}

void UIImageView::updateContents() {
    const UIImageRef& image = shownImage();
    CGImageRef pixels = image ? image->uprightCGImage() : nullptr;
    // An animated image without pixels of its own shows its first frame.
    if (!pixels && image && !image->images().empty() && image->images().front())
        pixels = image->images().front()->uprightCGImage();
    // The layer sizes its contents by its scale: an @2x image is half its
    // pixels in points.
    if (image) layer()->setContentsScale(image->scale());
    layer()->setContents(std::move(pixels));
}
