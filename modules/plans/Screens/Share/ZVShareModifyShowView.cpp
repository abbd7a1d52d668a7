/*
 * Shows a shared slip in a popup over the first window, where it can be edited, followed or
 * closed. The factory stores the slip, builds the card and adds the popup to the window. The slip
 * in mo_ is the shared state: the total row and the bet both read it, and a finished edit replaces
 * it. While the editor is open the card is only hidden, and a tap that reaches the popup itself
 * drops the editor and brings the card back.
 */
#include "modules/plans/Screens/Share/ZVShareModifyShowView.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSAttributedString.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/plans/Model/KBFollowBet.h"
#include "modules/plans/Model/KBStakeEditing.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {
// Falls back to the bold system font of the same size when the named font is not found.
UIFont helveticaBold(CGFloat size) {
    return UIFont::fontWithName("Helvetica-Bold", size)
        .value_or(UIFont::boldSystemFontOfSize(size));
}

Ref<UIWindow> firstWindow() {
    const auto& windows = UIApplication::sharedApplication()->windows();
    return windows.empty() ? nullptr : windows.front();
}

Ref<UILabel> label(CGRect frame, const UIFont& font, const char* color) {
    auto l = alloc<UILabel>();
    l->initWithFrame(frame);
    l->setFont(font);
    l->setTextColor(ColorWithHexString(color));
    return l;
}

template <class T>
void onTap(const Ref<UIView>& view, const Ref<T>& target, void (T::*action)()) {
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(target, action);
    // Labels ignore touches by default, so a recognizer on one would not fire without this.
    view->setUserInteractionEnabled(true);
    view->addGestureRecognizer(tap);
}
}  // namespace

Ref<ZVShareModifyShowView> ZVShareModifyShowView::initWithWebShareBox(
    const std::optional<KBShareZDModel>& slip, const std::string& userName) {
    auto popup = alloc<ZVShareModifyShowView>();
    // build reads both the popup's bounds and mo_, so they have to be set before it runs.
    popup->initWithFrame(UIScreen::mainScreen()->bounds());
    popup->mo_ = slip;
    popup->build(userName);
    if (auto window = firstWindow()) window->addSubview(popup);
    return popup;
}

void ZVShareModifyShowView::build(const std::string& userName) {
    auto self = std::static_pointer_cast<ZVShareModifyShowView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    setBackgroundColor(UIColor::colorWithWhite(0.1, 0.5));
    vie_ = alloc<UIView>();
    // The height of 50 stands only until the end of build, where the real one is known.
    vie_->initWithFrame(CGRectMake(0, 0, s(270), 50));
    vie_->setBackgroundColor(UIColor::whiteColor());
    vie_->layer()->setCornerRadius(s(10));
    vie_->setClipsToBounds(true);
    addSubview(vie_);

    auto title = label(CGRectMake(s(20), s(20), s(230), s(20)), helveticaBold(s(18)), "#010101");
    title->setTextAlignment(NSTextAlignment::Center);
    title->setNumberOfLines(0);
    title->setText("分享注单");
    vie_->addSubview(title);

    const std::string issue = mo_ ? kb_trimmedIssue(mo_->bettingIssue.value_or("")) : "";
    const std::string rows[] = {
        "分享会员: " + kb_maskedSharer(userName),
        (mo_ ? mo_->lotteryName.value_or("") : std::string()) + ": " + issue,
        "",  // the amount row, written by showTotal
        "投注内容:",
    };
    for (int i = 0; i < 4; ++i) {
        auto row = label(CGRectMake(s(20), s(58) + s(24) * i, s(230), s(20)), helveticaBold(s(16)),
                         "#010101");
        row->setText(rows[i]);
        vie_->addSubview(row);
        // Kept for showTotal, which writes into this label unchecked.
        if (i == 2) manoyLa_ = row;
    }
    // Comes before the edit link, whose position is measured from the amount row's finished text.
    showTotal();
    if (mo_ && mo_->editable()) {
        const CGFloat w = textWidthWithStirng(manoyLa_->text(), s(16), s(18));
        editLa_ = label(CGRectMake(w + s(25), 0, s(60), s(20)), UIFont::systemFontOfSize(s(16)),
                        "#0000FF");
        editLa_->setText("  修改");
        // The link sits inside this label, and a view that takes no touches blocks them for its
        // subviews too.
        manoyLa_->setUserInteractionEnabled(true);
        manoyLa_->addSubview(editLa_);
        onTap<ZVShareModifyShowView>(editLa_, self, &ZVShareModifyShowView::tapActionSh);
    }

    std::string contents;
    // Breaks go between lines only, so the measured height includes no empty last line.
    if (mo_)
        for (size_t i = 0; i < mo_->betDetail.size(); ++i)
            contents += (i ? "\n" : "") + mo_->betDetail[i];
    const CGFloat h = contents.empty() ? 0 : stringWithStirng(contents, s(16), s(230));
    // A slip of many lines would push the rows and the buttons off the
    // window (and leave no way to close the popup): the contents scroll in
    // a box that keeps the card within the window's height less 40.
    const CGFloat fixed = s(146) + s(20) + 1 + s(45);
    // With s(x) = x the parts around the box take 146 + 20 + 1 + 45 = 212, so a window 667 high
    // leaves room for 667 - 40 - 212 = 415. The lower bound keeps the box from a negative height
    // in a very short window.
    const CGFloat room = std::max(s(16), bounds().size.height - 40 - fixed);
    // With that room of 415, contents 60 high get a box of 76, while contents 800 high get 415 and
    // scroll through 816.
    const CGFloat shownHeight = std::min(h + s(16), room);
    contentsBox_ = alloc<UIScrollView>();
    contentsBox_->initWithFrame(CGRectMake(s(20), s(146), s(230), shownHeight));
    contentsBox_->setContentSize(CGSizeMake(s(230), h + s(16)));
    vie_->addSubview(contentsBox_);
    auto detail = label(CGRectMake(0, 0, s(230), h + s(16)), helveticaBold(s(16)), "#010101");
    detail->setNumberOfLines(0);
    detail->setText(contents);
    contentsBox_->addSubview(detail);

    const CGFloat dividerY = s(146) + shownHeight + s(20);
    auto divider = alloc<UIView>();
    divider->initWithFrame(CGRectMake(0, dividerY, s(270), 1));
    divider->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    vie_->addSubview(divider);
    const CGFloat buttonsY = dividerY + 1;
    auto close = label(CGRectMake(0, buttonsY, s(135) - 1, s(44)), UIFont::systemFontOfSize(s(16)),
                       "#494949");
    close->setTextAlignment(NSTextAlignment::Center);
    close->setText("关闭");
    vie_->addSubview(close);
    onTap<ZVShareModifyShowView>(close, self, &ZVShareModifyShowView::leftActionss);
    auto separator = alloc<UIView>();
    // Fills the one point that the close label gives up, so the follow label starts exactly at the
    // middle.
    separator->initWithFrame(CGRectMake(s(135) - 1, buttonsY, 1, s(45)));
    separator->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    vie_->addSubview(separator);
    auto follow = label(CGRectMake(s(135), buttonsY, s(135) - 1, s(44)),
                        UIFont::systemFontOfSize(s(16)), "#CD5252");
    follow->setTextAlignment(NSTextAlignment::Center);
    follow->setText("我要跟投");
    vie_->addSubview(follow);
    onTap<ZVShareModifyShowView>(follow, self, &ZVShareModifyShowView::rightActionShare);

    vie_->setFrame(CGRectMake(0, 0, s(270), buttonsY + s(45)));
    // After the frame, since setting a new frame moves the centre.
    vie_->setCenter(CGPointMake(bounds().size.width / 2, bounds().size.height / 2));
    // Set on the popup itself, so a tap beside the card reaches myTaps, which does not close the
    // popup.
    onTap<ZVShareModifyShowView>(self, self, &ZVShareModifyShowView::myTaps);
}

void ZVShareModifyShowView::showTotal() {
    // The total is what following sends: the sum of the lines' amounts.
    const std::string amount = kb_yuanText(mo_ ? kb_slipTotalCents(*mo_) : 0);
    const std::string prefix = "投注金额: ";
    NSMutableAttributedString text(
        prefix + amount, {{NSFontAttributeName, helveticaBold(s(16))},
                          {NSForegroundColorAttributeName, ColorWithHexString("#010101")}});
    // Counted in the attributed string's units, not in bytes: the prefix has 6 characters but 14
    // bytes in UTF-8, so a byte offset would colour the wrong part.
    const NSRange range =
        NSMakeRange(NSAttributedString(prefix).length(), NSAttributedString(amount).length());
    text.addAttribute(NSForegroundColorAttributeName, ColorWithHexString("#CD5252"), range);
    manoyLa_->setAttributedText(text);
}

void ZVShareModifyShowView::tapActionSh() {
    // A slip whose card lists other lines than it would bet is not edited.
    if (!mo_ || mo_->betDetail.empty() || !mo_->followable() || !mo_->editable()) return;
    vie_->setHidden(true);
    // The popup holds the editor, so a strong reference in the editor's callback could keep both
    // alive in a cycle.
    const Weak<ZVShareModifyShowView> weakSelf = std::static_pointer_cast<ZVShareModifyShowView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    listView_ = ZVShareModifyView::initWithDataModel(*mo_, mo_->betType.value_or(""),
                                                     [weakSelf](const KBShareZDModel& copy) {
                                                         auto self = weakSelf.lock();
                                                         if (!self) return;
                                                         // Stored before showTotal, which reads it; from here
                                                         // on, following bets the edited slip.
                                                         self->mo_ = copy;
                                                         self->vie_->setHidden(false);
                                                         self->showTotal();
                                                     });
    addSubview(listView_);
}

void ZVShareModifyShowView::myTaps() {
    // Dismissing the editor drops its copy without calling back.
    if (listView_) listView_->removeFromSuperview();
    if (vie_) vie_->setHidden(false);
}

void ZVShareModifyShowView::leftActionss() {
    removeFromSuperview();
}

void ZVShareModifyShowView::rightActionShare() {
    if (!mo_) return;
    // Taken up front because the messages go on the window: the popup is already removed when the
    // loading sign appears.
    auto window = firstWindow();
    // The hint leaves the popup open, so the slip can still be looked at or closed.
    if (!mo_->followable()) {
        RXHUD::showMessage(std::string(kKBFollowBadSlip), kToastSeconds, window);
        return;
    }
    // Gone before the request leaves: one tap, one bet.
    removeFromSuperview();
    RXHUD::showLoadingOn(window);
    // Captures the window and not the popup, which may be gone when the reply comes. The loading
    // sign is cleared in either case; a message follows only when there is a text.
    kb_followSlip(*mo_, [window](std::optional<std::string> text) {
        RXHUD::hideHUDForView(window, true);
        if (text) RXHUD::showMessage(*text, kToastSeconds, window);
    });
}
