#pragma once
// A mutable path with drawing attributes, over CGMutablePath. Coordinates
// are UIKit's (y down): `clockwise` means visually clockwise on screen,
// the opposite of Core Graphics' flag.
#include "CoreGraphics/CGPath.h"
#include "UIKit/Graphics/UIGeometry.h"

class UIBezierPath : public NSObject {
    PF_CLASS(UIBezierPath, NSObject)
  public:
    UIBezierPath();

    static Ref<UIBezierPath> bezierPath() { return alloc<UIBezierPath>(); }
    static Ref<UIBezierPath> bezierPathWithRect(CGRect rect);
    // The radius is clamped to half the shorter side, so a large radius
    // gives a capsule or a circle.
    static Ref<UIBezierPath> bezierPathWithRoundedRect(CGRect rect, CGFloat cornerRadius);
    // Rounds only `corners`, each with radius cornerRadii.width (the height
    // is not used), clamped to half the shorter side.
    static Ref<UIBezierPath> bezierPathWithRoundedRect(CGRect rect, UIRectCorner corners,
                                                       CGSize cornerRadii);
    static Ref<UIBezierPath> bezierPathWithOvalInRect(CGRect rect);
    static Ref<UIBezierPath> bezierPathWithArcCenter(CGPoint center, CGFloat radius,
                                                     CGFloat startAngle, CGFloat endAngle,
                                                     bool clockwise);

    void moveToPoint(CGPoint p);
    void addLineToPoint(CGPoint p);
    void addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                          bool clockwise);
    void closePath();
    // Appends the other path's elements; null does nothing.
    void appendPath(const Ref<UIBezierPath>& other);

    bool usesEvenOddFillRule() const { return evenOdd_; }
    void setUsesEvenOddFillRule(bool evenOdd) { evenOdd_ = evenOdd; }
    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat width) { lineWidth_ = width; }

    // An immutable snapshot of the path.
    CGPathRef CGPath() const;
    bool isEmpty() const { return path_->isEmpty(); }

    // Draw into, or clip, the current context (UIGraphicsGetCurrentContext);
    // nothing happens without one. fill and stroke leave the context's state
    // as it was; addClip narrows its clip.
    void fill() const;
    void stroke() const;
    void addClip() const;

  private:
    Ref<CGMutablePath> path_;
    CGFloat lineWidth_ = 1;
    bool evenOdd_ = false;
};
