#pragma once
// Shows one image through its layer's contents, placed by the view's
// contentMode (scale to fill, aspect fit, aspect fill, centre, edges and
// corners). It does not take touches unless told to, so a tap on it goes to
// the view behind. Every mutator belongs to the main thread.
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIView.h"

class UIImageView : public UIView {
    PF_CLASS(UIImageView, UIView)
  public:
    UIImageView();

    // At (0, 0) with the image's size in points (zero without an image).
    void initWithImage(const UIImageRef& image);
    void initWithImage(const UIImageRef& image, const UIImageRef& highlightedImage);

    const UIImageRef& image() const { return image_; }
    void setImage(UIImageRef image);
    // Shown instead of `image` while highlighted, when there is one.
    const UIImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(UIImageRef image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // The shown image's size; zero without one.
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

  private:
    const UIImageRef& shownImage() const;
    // Puts the shown image's upright pixels in the layer.
    void updateContents();

    UIImageRef image_;
    UIImageRef highlightedImage_;
    bool highlighted_ = false;
};
