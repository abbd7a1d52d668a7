#pragma once
// Colours: an immutable value in the grey or the RGB model. Named colours
// keep the model the device gives them (black, white, clear and the greys
// are grey; the others RGB), which CGColor component counts reveal.
#include "CoreGraphics/CGColor.h"

struct UIColor {
    enum class Model { Gray, RGB };

    UIColor() = default;
    // initWithRed:green:blue:alpha:
    UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
        : r(red), g(green), b(blue), a(alpha), model(Model::RGB) {}

    static UIColor colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
        return UIColor(red, green, blue, alpha);
    }
    static UIColor colorWithWhite(CGFloat white, CGFloat alpha) {
        UIColor c;
        c.r = c.g = c.b = white;
        c.a = alpha;
        c.model = Model::Gray;
        return c;
    }
    // A colour with the model and components of `color`.
    static UIColor colorWithCGColor(const ::CGColor& color);

    static UIColor blackColor() { return colorWithWhite(0, 1); }
    static UIColor whiteColor() { return colorWithWhite(1, 1); }
    static UIColor clearColor() { return colorWithWhite(0, 0); }
    static UIColor lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
    static UIColor grayColor() { return colorWithWhite(0.5, 1); }
    static UIColor darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
    static UIColor redColor() { return {1, 0, 0, 1}; }
    static UIColor greenColor() { return {0, 1, 0, 1}; }
    static UIColor blueColor() { return {0, 0, 1, 1}; }
    // The light-appearance system red.
    static UIColor systemRedColor() { return {1, 59.0 / 255.0, 48.0 / 255.0, 1}; }

    UIColor colorWithAlphaComponent(CGFloat alpha) const {
        UIColor c = *this;
        c.a = alpha;
        return c;
    }
    // Succeeds for both models (grey gives red = green = blue).
    bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    // Grey colours only; false for RGB colours, leaving the outputs alone.
    bool getWhite(CGFloat* white, CGFloat* alpha) const;
    ::CGColor CGColor() const;

    // Make this the current context's fill and stroke colour, or one of
    // them; nothing happens without a current context.
    void set() const;
    void setFill() const;
    void setStroke() const;

    CGFloat alpha() const { return a; }
    friend bool operator==(const UIColor&, const UIColor&) = default;

    // Components; grey colours hold their white level in r, g and b.
    CGFloat r = 0, g = 0, b = 0, a = 0;
    Model model = Model::Gray;
};
