/*
 * Shows a message's send state with two subviews, a spinner and a failed image, and passes taps to
 * a weakly held delegate. Both ways of creating the view lead to setup, which builds the subviews
 * once. setMessageState may be called before that, since the state is kept and applied at the end
 * of setup.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatStateView.h"

#include "CoreGraphics/CGAffineTransform.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITapGestureRecognizer.h"

void KBChatStateView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setup();
}

void KBChatStateView::awakeFromNib() {
    UIView::awakeFromNib();
    if (!indicatorView_) setup();
}

void KBChatStateView::setup() {
    // A second run would add another pair of subviews and another tap recogniser, so one tap would
    // be reported twice.
    if (indicatorView_) return;
    indicatorView_ = alloc<UIActivityIndicatorView>();
    indicatorView_->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle::Large);
    const CGRect b = bounds();
    indicatorView_->setCenter(
        CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
    indicatorView_->setTransform(CGAffineTransformMakeScale(0.8, 0.8));

    imageView_ = alloc<UIImageView>();
    imageView_->initWithImage(UIImage::imageNamed("message_send_failed"));
    imageView_->setContentMode(UIViewContentMode::Center);
    imageView_->setUserInteractionEnabled(true);

    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(std::static_pointer_cast<KBChatStateView>(shared_from_this()),
                        &KBChatStateView::angSendMsgActions);
    addGestureRecognizer(tap);

    addSubview(indicatorView_);
    addSubview(imageView_);
    // Applies a state set before the subviews existed; with the initial 0 a new view starts
    // hidden.
    setMessageState(messageState_);
}

void KBChatStateView::layoutSubviews() {
    UIView::layoutSubviews();
    if (!indicatorView_) return;
    // The spinner is scaled: give it the bounds through its centre and
    // bounds, which a transform leaves alone.
    const CGRect b = bounds();
    indicatorView_->setBounds(CGRectMake(0, 0, b.size.width, b.size.height));
    indicatorView_->setCenter(CGPointMake(b.size.width / 2, b.size.height / 2));
    imageView_->setFrame(CGRectMake(10, 5, b.size.width, b.size.height));
}

void KBChatStateView::setMessageState(uint64_t state) {
    messageState_ = state;
    if (!indicatorView_) return;
    switch (state) {
        case 10:
        case 11:
            setHidden(false);
            indicatorView_->setHidden(false);
            indicatorView_->startAnimating();
            imageView_->setHidden(true);
            break;
        case 21:
            setHidden(false);
            indicatorView_->setHidden(true);
            indicatorView_->stopAnimating();
            imageView_->setHidden(false);
            break;
        default:
            // The subviews keep their last look while hidden. Cases 10, 11 and 21 each set both of
            // them, so nothing stale shows when the view returns.
            setHidden(true);
            break;
    }
}

void KBChatStateView::angSendMsgActions() {
    // The recogniser covers the whole view, so a tap during states 10 and 11 arrives here too.
    // Without a living delegate the tap does nothing.
    if (auto delegate = delegates.lock()) delegate->ageAngSendMsg();
}
