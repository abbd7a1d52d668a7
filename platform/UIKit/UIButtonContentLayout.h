#pragma once
// Where a button puts its image and title. The content rectangle is the
// bounds less the content insets. Image and title are placed as one group,
// image first, by the control's alignments; each is placed within the
// content rectangle less its own insets, as if the whole group sat there.
// So an inset moves an element by half its value when centred, and the
// "image above title" style of insets (built from the two sizes) moves each
// element exactly into its place.
#include "UIKit/Graphics/UIGeometry.h"
#include "UIKit/UIControl.h"

namespace platform::detail {

struct ButtonContentInput {
    CGRect bounds{};
    UIEdgeInsets contentInsets;
    UIEdgeInsets imageInsets;
    UIEdgeInsets titleInsets;
    // Natural sizes; zero for an element that is absent.
    CGSize imageSize{};
    CGSize titleSize{};
    UIControlContentHorizontalAlignment horizontal = UIControlContentHorizontalAlignment::Center;
    UIControlContentVerticalAlignment vertical = UIControlContentVerticalAlignment::Center;
    // Origins are rounded to this grid (pixels per point).
    CGFloat scale = 1;
};

struct ButtonContentFrames {
    CGRect image{};
    CGRect title{};
};

// An image larger than its rectangle shrinks to it; a title keeps its
// height and gets at most the width its rectangle leaves beside the image.
// In empty bounds both keep their natural sizes.
ButtonContentFrames layoutButtonContent(const ButtonContentInput& in);

}  // namespace platform::detail
