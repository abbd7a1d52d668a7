/*
 * Builds the avatar row's views once in initWithFrame and passes later calls on to them.
 * relaodDataWithNanme hands the name and id to the avatar view, so it must come after
 * initWithFrame, which creates that view. A tap on the row reaches tapAction and from there the
 * caller's block.
 */
#include "modules/me/Views/ZVInformationHeadView.h"

#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

void ZVInformationHeadView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    const CGFloat W = frame.size.width;
    setBackgroundColor(ColorWithHexString("#F5F5F9"));

    row_ = alloc<UIView>();
    row_->initWithFrame(CGRectMake(0, s(23), W, s(84)));
    row_->setBackgroundColor(UIColor::whiteColor());
    // The gesture target is a shared pointer to this view, so the view must already be owned by a
    // Ref when initWithFrame runs.
    const auto self = std::static_pointer_cast<ZVInformationHeadView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVInformationHeadView::tapAction);
    row_->addGestureRecognizer(tap);
    addSubview(row_);
    const CGFloat rowHeight = row_->frame().size.height;

    auto caption = alloc<UILabel>();
    caption->initWithFrame(CGRectMake(s(15), s(10), s(100), rowHeight - s(20)));
    caption->setText("头像");
    caption->setFont(UIFont::systemFontOfSize(15));
    caption->setTextColor(ColorWithHexString("#424243"));
    row_->addSubview(caption);

    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, rowHeight - 1, W, 1));
    line->setBackgroundColor(ColorWithHexString("#F2F3F4"));
    row_->addSubview(line);

    imageVi_ = alloc<UIImageView>();
    // The image ends s(19) from the right edge and is centred in height: for a row of 84 and an
    // image of 12, y is 36.
    imageVi_->initWithFrame(CGRectMake(W - s(19) - s(12), (rowHeight - s(12)) / 2, s(12), s(12)));
    imageVi_->setImage(UIImage::imageNamed("icon_Me_entrance"));
    row_->addSubview(imageVi_);

    titelLabel_ = alloc<ZVUserHeaderView>();
    // The avatar ends s(41) from the edge and the image starts s(31) from it, which leaves a gap
    // of s(10).
    titelLabel_->initWithFrame(CGRectMake(W - s(41) - s(66), s(6), s(66), s(66)));
    row_->addSubview(titelLabel_);
}

void ZVInformationHeadView::relaodDataWithNanme(const std::optional<std::string>& name,
                                                const std::optional<std::string>& userId) {
    titelLabel_->relaodDataWith(name, userId);
}

void ZVInformationHeadView::tapAction() {
    // The block is optional; until one is set, a tap does nothing.
    if (block_) block_("");
}
