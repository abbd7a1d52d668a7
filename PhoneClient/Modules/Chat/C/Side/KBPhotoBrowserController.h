#pragma once
// One image full screen on a dark background: pinch to zoom (0.5 to 2.0),
// double-tap to switch between double and normal size, long-press to save
// it to the photo album, tap to close. Presented modally; it dismisses
// itself.
#include <cstdint>

#include "UIKit/Image/UIImage.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIViewController.h"

class UILongPressGestureRecognizer;

class KBPhotoBrowserController : public UIViewController,
                                 public UIScrollViewDelegate,
                                 public UIActionSheetDelegate {
    PF_CLASS(KBPhotoBrowserController, UIViewController)
  public:
    static constexpr CGFloat kMinimumZoom = 0.5;
    static constexpr CGFloat kMaximumZoom = 2.0;
    static constexpr const char* kSaved = "保存成功";
    static constexpr const char* kSaveFailed = "保存失败";

    // The viewer, fully built around the image.
    static Ref<KBPhotoBrowserController> initWithImage(UIImageRef image);

    void setImage(UIImageRef image);
    const UIImageRef& image() const { return image_; }
    const Ref<UIScrollView>& scrollView() const { return scrollView_; }
    const Ref<UIImageView>& imageView() const { return imageView_; }
    int32_t scale() const { return scale_; }
    const Ref<UIActionSheet>& sheet() const { return sheet_; }

    void viewDidLoad() override;

    void viewTap();
    void gestureTapAction(UITapGestureRecognizer* tap);
    void gestureTwiceAction(UITapGestureRecognizer* tap);
    void gestureLongAction(UILongPressGestureRecognizer* press);
    void clickedButtonAtIndex(UIActionSheet& actionSheet, int64_t buttonIndex) override;

    std::optional<Ref<UIView>> viewForZoomingInScrollView(UIScrollView&) override;
    void scrollViewDidZoom(UIScrollView& scrollView) override;
    void scrollViewDidEndZooming(UIScrollView& scrollView, const Ref<UIView>& view,
                                 CGFloat scale) override;

  private:
    Ref<KBPhotoBrowserController> me();
    // Keeps an image smaller than the scroll view centred while zooming.
    void centre(UIScrollView& scrollView, const Ref<UIView>& view);
    void save();

    UIImageRef image_;
    Ref<UIScrollView> scrollView_;
    Ref<UIImageView> imageView_;
    Ref<UIActionSheet> sheet_;
    Ref<UITapGestureRecognizer> twice_;
    int32_t scale_ = 2;
};
