/*
 * Fills a list row with a chat message and keeps the row in step with it. The base cell observes
 * the message, gets a view for its type, pins that view into the content area and sizes the area
 * from the view's own content size. The own and other cells supply bubble pictures and padding,
 * and the other cell adds the sender's name and initials. Later changes to the message arrive by
 * observation, wait for a later main turn and are dropped if the row shows another message by
 * then. The bubble picture is redrawn at its current size by a separate image view.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCell.h"

#include <algorithm>
#include <cmath>
#include <cctype>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/NSURL.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Observation/ObservationController.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatReuseMessageView.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "ui/Category/UIColorHex.h"
#include "ui/WebImage/UIImageViewJTWebImage.h"

namespace {

// Tells which types are shown without bubble and padding. Both cells' pinningFor ask it, so a new
// type is added once, here; a type not listed gets the bubble.
bool drawsOwnFrame(uint64_t type) {
    switch (type) {
        case KBChatMessageTypeVideo:
        case KBChatMessageTypeImage:
        case KBChatMessageTypeRedPacket:
        case KBChatMessageTypeTransfer:
        case KBChatMessageTypeNameCard:
        case KBChatMessageTypeShareSlip:
        case KBChatMessageTypeShareReport:
        case KBChatMessageTypePlan:
            return true;
        default:
            return false;
    }
}

// The largest scale, up to `scale`, at which a picture of `size` fits a
// backing store: at most 32767 pixels a side and the pixels of a 32767 x 1024
// strip. A bubble taller than that (a very long text) is drawn coarser but
// whole, rather than left as the unstretched image.
CGFloat fittingScale(CGSize size, CGFloat scale) {
    // The caller must pass sides above zero, since both are divided by, directly or through the
    // area.
    constexpr CGFloat kMaxPixels = 32767;
    constexpr CGFloat kMaxArea = kMaxPixels * 1024;
    const CGFloat longest = std::max(size.width, size.height);
    // Kept a little inside the limit: the store's sides are rounded up, and
    // a store at the very limit is dropped when it is drawn scaled with
    // filtering.
    constexpr CGFloat kFittedPixels = kMaxPixels - 767;
    // A bubble of 260 x 12000 at scale 3 would need 36000 pixels, so the scale becomes 32000 /
    // 12000, about 2.67.
    if (std::ceil(longest * scale) > kMaxPixels) scale = kFittedPixels / longest;
    const CGFloat area = size.width * size.height;
    // Works on the scale the side limit left. 400 x 10000 at scale 3 passes that limit with 30000
    // pixels but needs 36 million in all, against about 33.6 million allowed, so the scale drops
    // to about 2.89. The factor 0.999 leaves room for rounding.
    if (area * scale * scale > kMaxArea) scale = std::sqrt(kMaxArea / area) * 0.999;
    return scale;
}

}  // namespace

void KBChatBubbleImageView::layoutSubviews() {
    UIImageView::layoutSubviews();
    // Layout can run many times at one size; comparing with the size last drawn avoids drawing the
    // same picture again.
    if (!CGSizeEqualToSize(bounds().size, drawnSize_)) redrawStretched();
}

void KBChatBubbleImageView::didMoveToWindow() {
    // The base class goes first here and in the hooks below, so that the stretched picture is what
    // the layer holds at the end.
    UIImageView::didMoveToWindow();
    redrawStretched();
}

void KBChatBubbleImageView::didMoveToSuperview() {
    UIImageView::didMoveToSuperview();
    redrawStretched();
}

// A new tint leaves the size as it was, so layoutSubviews would not see a reason to draw.
void KBChatBubbleImageView::tintColorDidChange() {
    UIImageView::tintColorDidChange();
    redrawStretched();
}

// Draws the stretchable picture, highlighted or normal, into a bitmap of the view's size and gives
// that to the layer. Code that changes the picture or the highlight at an unchanged size has to
// call this itself, as setSelected does.
void KBChatBubbleImageView::redrawStretched() {
    const UIImageRef& shown = isHighlighted() && highlightedImage() ? highlightedImage() : image();
    const CGSize size = bounds().size;
    // Noted even when nothing is drawn below, so a view without a stretchable picture does not
    // come back here on each layout.
    drawnSize_ = size;
    // The image view puts a plain image's pixels in the layer; only a
    // stretchable one needs drawing at the bubble's size.
    if (!shown || UIEdgeInsetsEqualToEdgeInsets(shown->capInsets(), UIEdgeInsetsZero) ||
        size.width <= 0 || size.height <= 0)
        return;
    const CGFloat scale = fittingScale(size, UIScreen::mainScreen()->scale());
    // The false asks for a bitmap with transparency, which keeps the area outside the bubble's
    // rounded shape clear.
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    shown->drawInRect(CGRectMake(0, 0, size.width, size.height));
    CGImageRef pixels = UIGraphicsGetImageFromCurrentImageContext();
    // Ends the context before the null check, so it is closed on the failing path too.
    UIGraphicsEndImageContext();
    if (!pixels) return;
    // Has to match the scale the pixels were drawn at, which fittingScale may have set below the
    // screen's.
    layer()->setContentsScale(scale);
    layer()->setContents(std::move(pixels));
}

KBChatCell::KBChatCell() = default;

KBChatCell::~KBChatCell() {
    LOG_INFO("%s  dealloc", cellName_);
    // The controller exists only once something has asked for it, so a cell that was never
    // configured has none.
    if (observations_) observations_->unobserveAll();
}

// Made on first use because shared_from_this works only when a shared pointer already owns the
// cell. The controller gets a weak reference, so the cell does not keep itself alive through its
// own member.
kits::ObservationController& KBChatCell::observations() {
    if (!observations_)
        observations_ = std::make_unique<kits::ObservationController>(
            Weak<NSObject>(std::static_pointer_cast<NSObject>(shared_from_this())));
    return *observations_;
}

// The identifier decides whether the nickname line shows, so the constraints are set again with
// each new one.
void KBChatCell::setReuseIdentifier(const std::string& identifier) {
    UITableViewCell::setReuseIdentifier(identifier);
    setupConstraints();
}

// Looks for "group" in the identifier in any letter case: with it the nickname line shows and gets
// 20 points, without it the line is hidden and takes none. The lambda takes unsigned char because
// std::tolower is undefined for negative values.
void KBChatCell::setupConstraints() {
    std::string lower = reuseIdentifier();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const bool group = lower.find("group") != std::string::npos;
    if (nickNameLabel) nickNameLabel->setHidden(!group);
    if (nicknameHConstraint) nicknameHConstraint->setConstant(group ? 20 : 0);
}

void KBChatCell::configCellWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !messageContentView) return;
    // 1–2. Follow this message only; every refresh runs on a later main
    // turn, so the configuration below is finished before the first one.
    auto& kvo = observations();
    // A reused cell must stop hearing its earlier message before it takes the new one. message_ is
    // set before observing starts, since the refreshes compare against it.
    kvo.unobserveAll();
    message_ = message;
    // Initial makes the callback run at once for each of the three keys, so a message that never
    // changes still gets its first refresh.
    kvo.observe(message, std::vector<std::string>{"state", "substate", "change"},
                KVOOptions::Initial | KVOOptions::New,
                [](const Ref<NSObject>& observer, NSObject& object, const std::string& key,
                   const KVOChange&) {
                    // Both references are weak so that a queued refresh keeps neither a discarded
                    // cell nor its message alive.
                    Weak<KBChatCell> cell = std::static_pointer_cast<KBChatCell>(observer);
                    Weak<KBChatBaseMessage> shown =
                        std::static_pointer_cast<KBChatBaseMessage>(object.shared_from_this());
                    const bool change = key == "change";
                    Dispatch::async([cell, shown, change] {
                        auto c = cell.lock();
                        auto m = shown.lock();
                        // A cell that moved on to another message ignores
                        // the refreshes of the earlier one still queued.
                        if (!c || !m || c->message() != m) return;
                        if (change)
                            c->updateUIWithImagMessage(m);
                        else
                            c->updateUIWithMessage(m);
                    });
                });

    // 3–4.
    if (messageView) messageView->removeFromSuperview();
    // Repeated in setupMessageViewConstraint, but that is not reached when the new type has no
    // view, and the old pins must go in that case too.
    messageContentView->removeConstraints(messageViewConstraints_);
    messageViewConstraints_.clear();
    // Undoes the hiding done for an earlier message with its own frame; installPinning decides
    // again for the new type.
    if (backgroundImageView) backgroundImageView->setHidden(false);

    // 5.
    if (avatarImageView)
        jt_setImageWithURL(avatarImageView, message->avatarUrl.empty()
                                                ? std::nullopt
                                                : NSURL::URLWithString(message->avatarUrl));

    // 6–8.
    messageView = KBChatReuseMessageView::messageViewWithMessageType(message->type);
    // The order matters: the view must be inside the content area before constraints can tie the
    // two together, and it gets its message before it is asked for its size. That size replaces
    // the width awakeFromNib put in.
    if (messageView) {
        messageContentView->addSubview(messageView);
        messageView->setupViewWithMessage(message);
        setupMessageViewConstraint(message->type);
        const CGSize size = messageView->contentSize();
        if (messageContentViewWConstraint) messageContentViewWConstraint->setConstant(size.width);
        if (messageContentViewHConstraint) messageContentViewHConstraint->setConstant(size.height);
    }

    // 9–10.
    if (messageStateView) {
        messageStateView->setMessageState(message->state());
        messageStateView->delegates =
            Weak<KBChatStateViewDelegate>(std::static_pointer_cast<KBChatCell>(shared_from_this()));
    }
    setNeedsLayout();
    // Runs the layout now, so the bubble takes its new size and is redrawn in this turn.
    layoutIfNeeded();
}

// The refresh for "state" and "substate". It keeps the message view and its pins and leaves the
// content area's width and height constants alone.
void KBChatCell::updateUIWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    if (messageStateView) {
        messageStateView->setMessageState(message->state());
        messageStateView->delegates =
            Weak<KBChatStateViewDelegate>(std::static_pointer_cast<KBChatCell>(shared_from_this()));
    }
    if (messageView) messageView->updateUIWithMessage(message);
}

void KBChatCell::updateUIWithImagMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    // Other types ignore "change" apart from the layout below; their views are refreshed through
    // the two state keys.
    if (message->type == KBChatMessageTypeImage && messageView)
        messageView->updateUIWithMessage(message);
    layoutIfNeeded();
}

KBChatCell::Pinning KBChatCell::pinningFor(uint64_t) const {
    return {};
}

void KBChatCell::setupMessageViewConstraint(uint64_t type) {
    if (!messageContentView) return;
    // Left on, the constraints made from the frames would compete with the pins and the size
    // constants.
    messageContentView->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (messageView) messageView->setTranslatesAutoresizingMaskIntoConstraints(false);
    messageContentView->removeConstraints(messageViewConstraints_);
    messageViewConstraints_.clear();
    // The subclass picks the insets for the type; the base cell's answer is a default Pinning.
    installPinning(pinningFor(type));
}

void KBChatCell::installPinning(const Pinning& p) {
    // Done before the check for views, so the bubble follows the pinning even when there is
    // nothing to pin.
    if (backgroundImageView) backgroundImageView->setHidden(!p.bubble);
    if (!messageView || !messageContentView) return;
    // The content view keeps its height (a text's lines need it all) and
    // gives way in width, where the content area's width already holds the
    // text's padding.
    messageView->setContentCompressionResistancePriority(UILayoutPriorityRequired,
                                                         UILayoutConstraintAxis::Vertical);
    messageView->setContentCompressionResistancePriority(UILayoutPriorityDefaultLow,
                                                         UILayoutConstraintAxis::Horizontal);
    auto pin = [&](NSLayoutAttribute a, CGFloat constant) {
        return NSLayoutConstraint::constraintWithItem(messageView, a, NSLayoutRelation::Equal,
                                                      messageContentView, a, 1, constant);
    };
    // Right and bottom are negated because a constant moves an edge towards larger coordinates: a
    // right inset of 10 has to become -10 to end inside the content area. The list is kept so that
    // exactly these pins can be removed later.
    messageViewConstraints_ = {
        pin(NSLayoutAttribute::Right, -p.right), pin(NSLayoutAttribute::Left, p.left),
        pin(NSLayoutAttribute::Top, p.top), pin(NSLayoutAttribute::Bottom, -p.bottom)};
    messageContentView->addConstraints(messageViewConstraints_);
}

void KBChatCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    if (!backgroundImageView) return;
    backgroundImageView->setHighlighted(selected);
    // Selection changes the picture but not the size, so the redraw has to be asked for.
    backgroundImageView->redrawStretched();
}

void KBChatCell::ageAngSendMsg() {
    if (auto d = delegate.lock())
        d->messageAngSend(std::static_pointer_cast<KBChatCell>(shared_from_this()));
}

// ---- own cell ----

namespace {

// Gives null when the picture is not found; redrawStretched then draws nothing.
UIImageRef bubble(const char* name, UIEdgeInsets caps) {
    auto image = UIImage::imageNamed(name);
    return image ? image->resizableImageWithCapInsets(caps, UIImageResizingMode::Stretch) : nullptr;
}

}  // namespace

void KBChatOwnCell::awakeFromNib() {
    KBChatCell::awakeFromNib();
    cellName_ = "KBChatOwnCell";
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    // The list's own background shows between the bubbles.
    setBackgroundColor(UIColor::clearColor());
    contentView()->setBackgroundColor(UIColor::clearColor());
    // Top, left, bottom, right. These borders keep their size while the middle stretches, and
    // being non-zero they also make redrawStretched draw the picture.
    const UIEdgeInsets caps = UIEdgeInsetsMake(30, 16, 16, 30);
    if (backgroundImageView) {
        backgroundImageView->setImage(bubble("message_sender_background_normal", caps));
        backgroundImageView->setHighlightedImage(
            bubble("message_sender_background_highlight", caps));
    }
    // Round like the other side's: a square picture would show its corners.
    if (avatarImageView) {
        avatarImageView->layer()->setCornerRadius(20);
        avatarImageView->setClipsToBounds(true);
    }
    // A starting width, 262.5 on a screen 375 wide, which holds until a message view reports its
    // own size.
    if (messageContentViewWConstraint)
        messageContentViewWConstraint->setConstant(0.7 * KBChatScreenWidth());
}

// Replaces the base version and does not read the reuse identifier, so a group list gets the same
// layout.
void KBChatOwnCell::setupConstraints() {
    // Own rows never show a nickname line.
    if (nickNameLabel) nickNameLabel->setHidden(true);
    if (nicknameHConstraint) nicknameHConstraint->setConstant(0);
}

KBChatCell::Pinning KBChatOwnCell::pinningFor(uint64_t type) const {
    // Each step overrides the one before. Text keeps all four insets, other bubble types keep only
    // left and right, and types with their own frame lose every inset and the bubble.
    Pinning p{16, 12, 6, 16, true};
    if (type != KBChatMessageTypeText) p.top = p.bottom = 0;
    if (drawsOwnFrame(type)) p = {0, 0, 0, 0, false};
    return p;
}

// ---- other cell ----

void KBChatOtherCell::awakeFromNib() {
    KBChatCell::awakeFromNib();
    cellName_ = "KBChatOtherCell";
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    // The list's own background shows between the bubbles.
    setBackgroundColor(UIColor::clearColor());
    contentView()->setBackgroundColor(UIColor::clearColor());
    if (nameImageLabel) {
        nameImageLabel->setTextColor(ColorWithHexString("#6A7194"));
        nameImageLabel->setFont(UIFont::systemFontOfSize(15));
        nameImageLabel->setTextAlignment(NSTextAlignment::Center);
        nameImageLabel->setBackgroundColor(ColorWithHexString("#E7EAEC"));
        nameImageLabel->layer()->setCornerRadius(20);
        nameImageLabel->setClipsToBounds(true);
    }
    if (avatarImageView) {
        avatarImageView->layer()->setCornerRadius(20);
        avatarImageView->setClipsToBounds(true);
    }
    const UIEdgeInsets caps = UIEdgeInsetsMake(30, 16, 16, 24);
    if (backgroundImageView) {
        backgroundImageView->setImage(bubble("message_receiver_background_normal", caps));
        backgroundImageView->setHighlightedImage(
            bubble("message_receiver_background_highlight", caps));
        // The new pictures leave the size as it was, which layoutSubviews alone would not take as
        // a reason to draw.
        backgroundImageView->redrawStretched();
    }
    if (messageContentViewWConstraint)
        messageContentViewWConstraint->setConstant(0.7 * KBChatScreenWidth());
}

KBChatCell::Pinning KBChatOtherCell::pinningFor(uint64_t type) const {
    // The same three steps as in the own cell, starting from slightly different insets.
    Pinning p{16, 16, 6, 16, true};
    if (type != KBChatMessageTypeText) p.top = p.bottom = 0;
    if (drawsOwnFrame(type)) p = {0, 0, 0, 0, false};
    return p;
}

void KBChatOtherCell::configCellWithMessage(const Ref<KBChatBaseMessage>& message) {
    KBChatCell::configCellWithMessage(message);
    // The base version accepts a null message and just returns, so the check is needed again
    // before the nickname is read.
    if (!message) return;
    cofigNameMessage(message);
    // The nickname is not among the observed keys, so a later change to it does not by itself
    // refresh the initials or the name line.
    if (nameImageLabel) nameImageLabel->setText(initialsFor(message->nickname));
}

// Counts UTF-16 units: "王小明" gives "王小". Names of up to two units, the empty one included, come
// back whole, so the cut never reaches past the end.
std::string KBChatOtherCell::initialsFor(const std::string& nickname) {
    return utf16Length(nickname) <= 2 ? nickname : utf16SubstringToIndex(nickname, 2);
}

namespace {

NSAttributedString badge(const char* text, const char* background) {
    NSAttributes a;
    a[NSFontAttributeName] = UIFont::systemFontOfSize(12);
    a[NSForegroundColorAttributeName] = UIColor::whiteColor();
    // The colour is an attribute of the text, so the badge sits in the nickname's line and needs
    // no view of its own.
    a[NSBackgroundColorAttributeName] = ColorWithHexString(background);
    return NSAttributedString(text, a);
}

}  // namespace

NSAttributedString KBChatOtherCell::cofigmanager() {
    return badge("群主", "#FC7F85");
}
NSAttributedString KBChatOtherCell::cofigadministrator() {
    return badge("管理员", "#7DA7FD");
}
NSAttributedString KBChatOtherCell::cofigpad() {
    // Carries no attributes, so the badge's background stops before the nickname.
    return NSAttributedString(" ");
}

NSAttributedString KBChatOtherCell::cofigStr(const std::string& nickname) {
    NSAttributes a;
    a[NSFontAttributeName] = UIFont::systemFontOfSize(12);
    a[NSForegroundColorAttributeName] = ColorWithHexString("#666666");
    return NSAttributedString(nickname, a);
}

void KBChatOtherCell::cofigNameMessage(const Ref<KBChatBaseMessage>& message) {
    if (!nickNameLabel || !message) return;
    // Built from nothing on each call, so a reused row does not keep the badge of its earlier
    // sender. Role "2" with the nickname "Li" gives "管理员 Li"; a role other than "1" or "2" gives
    // the nickname alone.
    NSMutableAttributedString line;
    if (message->role == "1") {
        line.appendAttributedString(cofigmanager());
        line.appendAttributedString(cofigpad());
    } else if (message->role == "2") {
        line.appendAttributedString(cofigadministrator());
        line.appendAttributedString(cofigpad());
    }
    line.appendAttributedString(cofigStr(message->nickname));
    nickNameLabel->setAttributedText(line);
}
