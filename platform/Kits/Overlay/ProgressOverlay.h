#pragma once
// An overlay over a view with a content box in its centre that shows a
// spinner or text while something runs. It covers its view's bounds and
// takes the touches aimed at the view unless user interaction is turned
// off. Shows and hides fade in 0.3 s; a delayed hide waits on the run
// loop's clock. A view's overlays are its direct subviews of this class,
// the last one front-most; nothing else records them.
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSAttributedString.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

enum class ProgressOverlayMode { Indeterminate, Text };
enum class OverlayBackgroundStyle { SolidColor, Blur };

// The content box and the dimming layer behind it: a colour, drawn flat or
// (Blur) a touch lighter, as a frosted panel would read.
class OverlayBackgroundView : public UIView {
    PF_CLASS(OverlayBackgroundView, UIView)
  public:
    OverlayBackgroundStyle style() const { return style_; }
    void setStyle(OverlayBackgroundStyle style);
    const UIColor& color() const { return color_; }
    void setColor(const UIColor& color);

  private:
    void apply();
    OverlayBackgroundStyle style_ = OverlayBackgroundStyle::SolidColor;
    UIColor color_ = UIColor::clearColor();
};

class ProgressOverlay : public UIView {
    PF_CLASS(ProgressOverlay, UIView)
  public:
    static constexpr double kFadeDuration = 0.3;

    // A new overlay over `view`, added as its top subview and shown.
    static Ref<ProgressOverlay> showAddedTo(const Ref<UIView>& view, bool animated);
    // Hides the front-most overlay of `view` and removes it once hidden.
    // False when the view has none.
    static bool hideForView(const Ref<UIView>& view, bool animated);
    // The front-most overlay of `view`, or nullptr.
    static Ref<ProgressOverlay> overlayForView(const Ref<UIView>& view);
    // Every overlay of `view`, in subview order.
    static std::vector<Ref<ProgressOverlay>> overlaysForView(const Ref<UIView>& view);

    // Sized to `view`'s bounds; not added to it yet, and not shown.
    void initWithView(const Ref<UIView>& view);
    void initWithFrame(CGRect frame) override;

    ProgressOverlayMode mode() const { return mode_; }
    void setMode(ProgressOverlayMode mode);
    // The title line and the detail line (which wraps) inside the box.
    const Ref<UILabel>& label() const { return label_; }
    const Ref<UILabel>& detailsLabel() const { return detailsLabel_; }
    const Ref<UIActivityIndicatorView>& indicator() const { return indicator_; }
    const Ref<OverlayBackgroundView>& bezelView() const { return bezelView_; }
    const Ref<OverlayBackgroundView>& backgroundView() const { return backgroundView_; }

    // The box's centre relative to the overlay's centre.
    CGPoint offset() const { return offset_; }
    void setOffset(CGPoint offset);
    // Space between the box's edge and its content (20).
    CGFloat margin() const { return margin_; }
    void setMargin(CGFloat margin);
    CGSize minSize() const { return minSize_; }
    void setMinSize(CGSize size);

    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    // True from show until a hide has finished.
    bool isShowing() const { return showing_; }

    void layoutSubviews() override;
    void didMoveToSuperview() override;

  private:
    void cancelPendingHide();
    void finishHiding();

    ProgressOverlayMode mode_ = ProgressOverlayMode::Indeterminate;
    Ref<OverlayBackgroundView> backgroundView_;
    Ref<OverlayBackgroundView> bezelView_;
    Ref<UIActivityIndicatorView> indicator_;
    Ref<UILabel> label_;
    Ref<UILabel> detailsLabel_;
    CGPoint offset_{0, 0};
    CGFloat margin_ = 20;
    CGSize minSize_{0, 0};
    bool removeOnHide_ = false;
    bool showing_ = false;
    Ref<NSTimer> hideTimer_;
    // Counts hides, so the end of an older fade-out does not undo a later
    // show.
    uint64_t generation_ = 0;
};
