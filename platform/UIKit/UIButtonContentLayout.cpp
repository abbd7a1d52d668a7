/*
 * Works out the frames of a button's image and title from its bounds, insets, natural sizes and
 * alignments. Widths are settled first, the image's before the title's, because the title may use
 * only what the image leaves. The two widths then form a group that is aligned once in the image's
 * area and once in the title's. An element with no width keeps the zero frame it starts with.
 */
#include "UIKit/UIButtonContentLayout.h"

#include <algorithm>
#include <cmath>

namespace platform::detail {
namespace {

// At scale 2, 10.3 becomes 20.6, rounds to 21 and comes back as 10.5. The scale must not be zero.
CGFloat toGrid(CGFloat v, CGFloat scale) {
    return std::round(v * scale) / scale;
}

// The origin and length of an element of `length` on one axis of `area`.
struct Span {
    CGFloat origin;
    CGFloat length;
};

// Fill is the one case that replaces the height. Otherwise an element taller than the area
// overflows it: centred, a height of 30 in an area of 20 starts 5 above the top.
Span vertically(CGRect area, CGFloat height, UIControlContentVerticalAlignment alignment) {
    const CGFloat top = area.origin.y;
    switch (alignment) {
        case UIControlContentVerticalAlignment::Top:
            return {top, height};
        case UIControlContentVerticalAlignment::Bottom:
            return {top + area.size.height - height, height};
        case UIControlContentVerticalAlignment::Fill:
            return {top, std::max<CGFloat>(0, area.size.height)};
        case UIControlContentVerticalAlignment::Center:
            break;
    }
    return {top + (area.size.height - height) / 2, height};
}

// Where the group (before + element + after) starts along x in `area`.
CGFloat groupStart(CGRect area, CGFloat groupWidth, UIControlContentHorizontalAlignment alignment) {
    switch (alignment) {
        case UIControlContentHorizontalAlignment::Left:
        case UIControlContentHorizontalAlignment::Fill:
            return area.origin.x;
        case UIControlContentHorizontalAlignment::Right:
            return area.origin.x + area.size.width - groupWidth;
        case UIControlContentHorizontalAlignment::Center:
            break;
    }
    return area.origin.x + (area.size.width - groupWidth) / 2;
}

}  // namespace

ButtonContentFrames layoutButtonContent(const ButtonContentInput& in) {
    // A zero or negative scale falls back to 1, since toGrid divides by it.
    const CGFloat scale = in.scale > 0 ? in.scale : 1;
    const CGRect content = UIEdgeInsetsInsetRect(in.bounds, in.contentInsets);
    const CGRect imageArea = UIEdgeInsetsInsetRect(content, in.imageInsets);
    const CGRect titleArea = UIEdgeInsetsInsetRect(content, in.titleInsets);
    const bool fill = in.horizontal == UIControlContentHorizontalAlignment::Fill;

    // A button not sized yet (made before auto layout places it) still
    // gives its parts their natural sizes, which screens read to build
    // their insets.
    const bool unsized = !(in.bounds.size.width > 0) || !(in.bounds.size.height > 0);
    auto limit = [&](CGFloat natural, CGFloat room) {
        natural = std::max<CGFloat>(0, natural);
        return unsized ? natural : std::min(natural, std::max<CGFloat>(0, room));
    };
    CGFloat iw = limit(in.imageSize.width, imageArea.size.width);
    CGFloat ih = limit(in.imageSize.height, imageArea.size.height);
    // An image missing either dimension counts as absent, so it takes no width away from the
    // title.
    if (in.imageSize.width <= 0 || in.imageSize.height <= 0) iw = ih = 0;
    CGFloat tw = limit(in.titleSize.width, titleArea.size.width - iw);
    const CGFloat th = std::max<CGFloat>(0, in.titleSize.height);
    if (tw <= 0 || th <= 0) tw = 0;

    ButtonContentFrames out;
    const CGFloat group = iw + tw;
    if (iw > 0) {
        const CGFloat x = groupStart(imageArea, group, in.horizontal);
        // Filling, the image takes what the title leaves.
        const CGFloat width = fill ? std::max<CGFloat>(0, imageArea.size.width - tw) : iw;
        const Span y = vertically(imageArea, ih, in.vertical);
        out.image = CGRectMake(toGrid(x, scale), toGrid(y.origin, scale), width, y.length);
    }
    if (tw > 0) {
        // The title follows the image within the group. With both areas 100 wide from 0, an image
        // of 20 and a title of 60, the centred group starts at 10, so the image starts at 10 and
        // the title at 30.
        const CGFloat x = groupStart(titleArea, group, in.horizontal) + iw;
        const CGFloat width = fill ? std::max<CGFloat>(0, titleArea.size.width - iw) : tw;
        const Span y = vertically(titleArea, th, in.vertical);
        out.title = CGRectMake(toGrid(x, scale), toGrid(y.origin, scale), width, y.length);
    }
    return out;
}

}  // namespace platform::detail
