/*
 * Builds the message cells and their content views in code and registers them with UINib by name,
 * so the rest of the chat loads them as if they came from layout files. Both message cells come
 * from one template, mirrored by a flag, which hands the parts and the three adjustable
 * constraints to the cell's outlets. The cells are laid out by constraints; the content views get
 * plain starting frames, and their own classes style and fill them later. The builders have to be
 * registered before a table asks for the nibs, so registering the cells installs them first.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCellNibs.h"

#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatMessageViews.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatSystemCell.h"
#include "Kits/RichText/RichTextLabel.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"
#include "UIKit/UITableView.h"
#include "UIKit/Text/UIFont.h"

namespace {

// All in points. They add up across the row: the content area starts kRowMargin + kAvatar +
// kAvatarGap = 60 from the row's side, and a row is at least kRowGap + kAvatar + kRowGap = 60
// high.
constexpr CGFloat kAvatar = 40;
constexpr CGFloat kRowMargin = 12;
constexpr CGFloat kAvatarGap = 8;
constexpr CGFloat kRowGap = 10;
constexpr CGFloat kStateSize = 30;

using A = NSLayoutAttribute;
using R = NSLayoutRelation;

// Reads as "aa of a, relation r, ba of b plus k"; the multiplier is fixed at 1.
Ref<NSLayoutConstraint> c(const Ref<UIView>& a, A aa, R r, const Ref<UIView>& b, A ba,
                          CGFloat k = 0) {
    return NSLayoutConstraint::constraintWithItem(a, aa, r, b, ba, 1, k);
}
Ref<NSLayoutConstraint> eq(const Ref<UIView>& a, A aa, const Ref<UIView>& b, A ba, CGFloat k = 0) {
    return c(a, aa, R::Equal, b, ba, k);
}
// A constraint on one view alone: with no second item, k is the width or height itself.
Ref<NSLayoutConstraint> size(const Ref<UIView>& a, A aa, CGFloat k, R r = R::Equal) {
    return NSLayoutConstraint::constraintWithItem(a, aa, r, nullptr, A::NotAnAttribute, 1, k);
}

// For views placed by constraints. The autoresizing translation must be off, or the frame would
// turn into constraints of its own that conflict with the ones added below.
template <class T>
Ref<T> make(CGRect frame = CGRectZero) {
    auto v = alloc<T>();
    v->initWithFrame(frame);
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// The parts both message cells share, placed on `own`'s side.
template <class Cell>
Ref<Cell> messageCell(bool own) {
    auto cell = alloc<Cell>();
    cell->initWithFrame(CGRectMake(0, 0, 375, 80));
    const Ref<UIView>& content = cell->contentView();

    // Only the other person's cell has an initials label. It is added before the avatar and so
    // lies under it, showing where no avatar image covers it.
    Ref<UILabel> initials;
    if (!own) {
        initials = make<UILabel>();
        content->addSubview(initials);
    }
    auto avatar = make<UIImageView>();
    auto nickname = make<UILabel>();
    auto area = make<UIView>();
    auto bubble = make<KBChatBubbleImageView>();
    auto state = make<KBChatStateView>(CGRectMake(0, 0, kStateSize, kStateSize));
    // The order is the stacking order: the bubble goes in before the area, so the message content
    // is drawn over it.
    content->addSubview(avatar);
    content->addSubview(nickname);
    content->addSubview(bubble);
    content->addSubview(area);
    content->addSubview(state);

    std::vector<Ref<NSLayoutConstraint>> cs;
    // Everything below is written once and mirrored by these values. Offsets to the right are
    // positive, so the own cell needs negative ones: its avatar's right edge is the row's right
    // edge - 12, the other cell's left edge is the row's left edge + 12.
    const A side = own ? A::Right : A::Left;
    const CGFloat out = own ? -kRowMargin : kRowMargin;
    cs.push_back(eq(avatar, side, content, side, out));
    cs.push_back(eq(avatar, A::Top, content, A::Top, kRowGap));
    cs.push_back(size(avatar, A::Width, kAvatar));
    cs.push_back(size(avatar, A::Height, kAvatar));
    if (initials)
        for (A a : {A::Left, A::Top, A::Width, A::Height}) cs.push_back(eq(initials, a, avatar, a));

    // The nickname line over the content area, 0 high unless shown.
    const A inner = own ? A::Left : A::Right;
    // The edge of the avatar facing the middle of the row, with the gap signed the same way: own
    // content ends 8 points left of the avatar, other content starts 8 points right of it.
    const CGFloat gap = own ? -kAvatarGap : kAvatarGap;
    // Kept in a variable because the cell changes its constant through nicknameHConstraint. At 0
    // the area starts 2 points below the avatar's top, at 20 it starts 22 below.
    auto nickH = size(nickname, A::Height, 0);
    cs.push_back(eq(nickname, side, avatar, inner, gap));
    cs.push_back(eq(nickname, A::Top, avatar, A::Top));
    cs.push_back(nickH);
    cs.push_back(size(nickname, A::Width, 0.7 * KBChatScreenWidth(), R::LessThanOrEqual));

    // Both start at 0 and reach the cell as outlets, which set the real size. The width is exact,
    // while the height is a minimum, so the content pinned inside may make the area taller.
    auto areaW = size(area, A::Width, 0);
    auto areaH = size(area, A::Height, 0, R::GreaterThanOrEqual);
    cs.push_back(eq(area, side, avatar, inner, gap));
    cs.push_back(eq(area, A::Top, nickname, A::Bottom, 2));
    cs.push_back(areaW);
    cs.push_back(areaH);
    // The bubble is a sibling of the area with the same edges, not its parent, so it follows the
    // area's size and can be hidden without hiding the content.
    for (A a : {A::Left, A::Right, A::Top, A::Bottom}) cs.push_back(eq(bubble, a, area, a));

    cs.push_back(size(state, A::Width, kStateSize));
    cs.push_back(size(state, A::Height, kStateSize));
    // The mark sits on the side of the bubble away from the avatar, 4 points off and centred on
    // its height.
    cs.push_back(eq(state, A::CenterY, area, A::CenterY));
    cs.push_back(own ? eq(state, A::Right, area, A::Left, -4)
                     : eq(state, A::Left, area, A::Right, 4));

    // The row grows to hold the bubble and the avatar. Just below required:
    // a cell configured before the table gives it its new height lays out
    // without a conflict, and measuring still honours them.
    for (const Ref<UIView>& v : std::vector<Ref<UIView>>{area, avatar}) {
        // Both are minimums, so the taller part decides. An area 100 high without a nickname line
        // ends at 10 + 2 + 100 = 112 and makes the row 122; one 20 high ends at 32, and the avatar
        // keeps the row at 60.
        auto below = c(content, A::Bottom, R::GreaterThanOrEqual, v, A::Bottom, kRowGap);
        below->setPriority(UILayoutPriorityRequired - 1);
        cs.push_back(below);
    }
    // The content view can hold all of these because each one involves only itself and its direct
    // subviews.
    content->addConstraints(cs);

    cell->avatarImageView = avatar;
    cell->nickNameLabel = nickname;
    cell->backgroundImageView = bubble;
    cell->messageContentView = area;
    cell->messageStateView = state;
    cell->nicknameHConstraint = nickH;
    cell->messageContentViewWConstraint = areaW;
    cell->messageContentViewHConstraint = areaH;
    // Compiled for the other cell only; the own cell has no such member, so a plain if would not
    // build.
    if constexpr (std::is_same_v<Cell, KBChatOtherCell>) cell->nameImageLabel = initials;
    return cell;
}

UINib::TopLevelObjects one(const Ref<NSObject>& object) {
    return {object};
}

// For the content views placed by frames: unlike make, it leaves the autoresizing translation on.
Ref<UILabel> label(CGRect frame, CGFloat font) {
    auto l = alloc<UILabel>();
    l->initWithFrame(frame);
    l->setFont(UIFont::systemFontOfSize(font));
    return l;
}

}  // namespace

void KBChatCellNibs::install() {
    // The first name stands for the whole set: once it is found, nothing below runs again. A
    // builder added here must therefore be registered in the same pass.
    if (UINib::nibWithNibName("KBChatOwnCell")) return;

    // A builder makes a new object on each call, so no two rows share views. Its argument is not
    // used.
    UINib::registerBuilder("KBChatOwnCell", [](const Ref<NSObject>&) {
        return one(messageCell<KBChatOwnCell>(true));
    });
    UINib::registerBuilder("KBChatOtherCell", [](const Ref<NSObject>&) {
        return one(messageCell<KBChatOtherCell>(false));
    });
    UINib::registerBuilder("KBChatSystemCell", [](const Ref<NSObject>&) {
        return one(KBChatSystemCell::makeLayout());
    });

    UINib::registerBuilder("KBChatUnknownMessageView", [](const Ref<NSObject>&) {
        auto view = alloc<KBChatUnknownMessageView>();
        view->initWithFrame(CGRectMake(0, 0, 200, 40));
        auto text = label(view->bounds(), 14);
        text->setTextAlignment(NSTextAlignment::Center);
        // The label grows with the view, whose final size comes from setupViewWithMessage.
        text->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);
        view->addSubview(text);
        view->textLabel = text;
        return one(view);
    });

    UINib::registerBuilder("KBChatTextMessageView", [](const Ref<NSObject>&) {
        auto view = alloc<KBChatTextMessageView>();
        view->initWithFrame(CGRectMake(0, 0, 226.5, 26));
        auto text = alloc<RichTextLabel>();
        // No autoresizing mask here: the view's layoutSubviews sets this frame from the text
        // layout.
        text->initWithFrame(view->bounds());
        view->addSubview(text);
        view->textLabel = text;
        return one(view);
    });

    UINib::registerBuilder("KBChatImageMessageView", [](const Ref<NSObject>&) {
        auto view = alloc<KBChatImageMessageView>();
        view->initWithFrame(CGRectMake(0, 0, 200, 112.5));
        auto image = alloc<UIImageView>();
        image->initWithFrame(view->bounds());
        image->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                   UIViewAutoresizingFlexibleHeight);
        view->addSubview(image);
        view->imageView = image;
        return one(view);
    });

    UINib::registerBuilder("KBChatVoiceMessageView", [](const Ref<NSObject>&) {
        auto view = alloc<KBChatVoiceMessageView>();
        // The width is 46 for the time, a gap of 6 and 20 for the wave. These are starting frames;
        // the view's layoutSubviews places all three parts again for the side the message is on.
        view->initWithFrame(CGRectMake(0, 0, 72, 50));
        auto time = label(CGRectMake(0, 0, 46, 50), 15);
        time->setTextColor(UIColor(0.17, 0.18, 0.25, 1));
        auto wave = alloc<UIImageView>();
        wave->initWithFrame(CGRectMake(52, 15, 20, 20));
        auto spinner = alloc<UIActivityIndicatorView>();
        spinner->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle::Gray);
        view->addSubview(time);
        view->addSubview(wave);
        view->addSubview(spinner);
        view->timeLabel = time;
        view->voiceImageView = wave;
        view->indicatorView = spinner;
        return one(view);
    });

    UINib::registerBuilder("KBChatNameCardMessageView", [](const Ref<NSObject>&) {
        auto view = alloc<KBChatNameCardMessageView>();
        // The same 216 by 83 that the card reports as its content size; change both together. The
        // texts start at 12 + 43 + 10 = 65, and the line leaves 12 free on both sides.
        view->initWithFrame(CGRectMake(0, 0, 216, 83));
        auto initials = alloc<UILabel>();
        initials->initWithFrame(CGRectMake(12, 9, 43, 43));
        auto avatar = alloc<UIImageView>();
        avatar->initWithFrame(CGRectMake(12, 9, 43, 43));
        auto name = label(CGRectMake(65, 11, 110, 20), 16);
        auto number = label(CGRectMake(65, 33, 110, 16), 12);
        auto line = alloc<UIView>();
        line->initWithFrame(CGRectMake(12, 60, 192, 0.5));
        auto kind = label(CGRectMake(12, 64, 150, 16), 11);
        auto scan = alloc<UIButton>();
        scan->initWithFrame(CGRectMake(180, 20, 20, 20));
        // The initials come before the avatar, which has the same frame and covers them once it
        // has an image.
        for (const Ref<UIView>& v :
             std::vector<Ref<UIView>>{initials, avatar, name, number, line, kind, scan})
            view->addSubview(v);
        view->nameImageLabel = initials;
        view->avImage = avatar;
        view->nameLabel = name;
        view->zvLabel = number;
        view->topLine = line;
        view->sLabel = kind;
        view->selectBtn = scan;
        return one(view);
    });

    UINib::registerBuilder("KBChatMoneyMessageView", [](const Ref<NSObject>&) {
        auto view = alloc<KBChatMoneyMessageView>();
        // Matches the content size the view reports. The icon is centred, 16 + 40 + 16 = 72, and
        // the white texts count on the coloured background set with the message.
        view->initWithFrame(CGRectMake(0, 0, 215, 72));
        auto icon = alloc<UIImageView>();
        icon->initWithFrame(CGRectMake(12, 16, 40, 40));
        icon->setContentMode(UIViewContentMode::ScaleAspectFit);
        auto title = label(CGRectMake(62, 16, 143, 20), 15);
        title->setTextColor(UIColor::whiteColor());
        auto sub = label(CGRectMake(62, 38, 143, 16), 12);
        sub->setTextColor(UIColor::whiteColor());
        view->addSubview(icon);
        view->addSubview(title);
        view->addSubview(sub);
        view->bImage = icon;
        view->titleLabel = title;
        view->subTitle = sub;
        return one(view);
    });
}

// The other cell is registered under two identifiers because the identifier decides whether the
// nickname line shows; the layout is the same for both.
void KBChatCellNibs::registerCells(UITableView& table) {
    install();
    table.registerNib(UINib::nibWithNibName("KBChatOwnCell"), kQELChatOwnSingleCellIdentifier);
    table.registerNib(UINib::nibWithNibName("KBChatOtherCell"), kQELChatOtherSingleCellIdentifier);
    table.registerNib(UINib::nibWithNibName("KBChatOtherCell"), kQELChatOtherGroupCellIdentifier);
    table.registerNib(UINib::nibWithNibName("KBChatSystemCell"), kQELChatSystemCellIdentifier);
}
