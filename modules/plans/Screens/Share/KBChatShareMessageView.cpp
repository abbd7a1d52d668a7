/*
 * Builds two chat cards in code, registers them under nib names and fills them from a message's
 * JSON body. For each card the installer registers a builder and a maker that loads the view by
 * the same name. A filled slip card keeps the parsed slip and the username, which its button hands
 * to the popup; the report card keeps only its labels. Labels and button are weak fields, kept
 * alive by the card's subviews.
 */
#include "modules/plans/Screens/Share/KBChatShareMessageView.h"

#include "Core/BoundedJson.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINib.h"
#include "Vessa/Extension/Button/UIButtonVSAExtension.h"
#include "modules/plans/Model/KBPlanNumbers.h"
#include "modules/plans/Screens/Share/ZVShareModifyShowView.h"
#include "ui/Category/UIColorHex.h"

namespace {
// The card holds the label from here on, which keeps the weak fields valid after the returned
// reference is gone.
Ref<UILabel> cardLabel(const Ref<UIView>& card, CGRect frame, const UIFont& font,
                       const char* color) {
    auto l = alloc<UILabel>();
    l->initWithFrame(frame);
    l->setFont(font);
    l->setTextColor(ColorWithHexString(color));
    card->addSubview(l);
    return l;
}

// A field that was not set, or whose label is gone, is skipped silently.
void setText(const Weak<UILabel>& label, const std::string& text) {
    if (auto l = label.lock()) l->setText(text);
}

Ref<UIView> card(const Ref<UIView>& view) {
    view->setBackgroundColor(UIColor::whiteColor());
    view->layer()->setCornerRadius(6);
    view->setClipsToBounds(true);
    return view;
}
}  // namespace

void KBChatShareMessageView::awakeFromNib() {
    KBChatReuseMessageView::awakeFromNib();
    auto button = castBtn.lock();
    // Without a button there is nothing to wire up, so castBtn has to be set before this runs.
    if (!button) return;
    auto self = std::static_pointer_cast<KBChatShareMessageView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    button->addTarget(self, &KBChatShareMessageView::pushCast, UIControlEvents::TouchUpInside);
    setEnLargeEdge(button, 15);
}

void KBChatShareMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    fillWithBody(message ? message->msg : std::string());
}

void KBChatShareMessageView::fillWithBody(const std::string& body) {
    model = KBShareZDModel::cofigJson(body);
    // Cleared first, so a body that does not parse cannot leave the previous message's name for
    // the popup.
    username.clear();
    // The body is parsed a second time here, because the name is read from the raw JSON and not
    // from the model.
    if (auto parsed = platform::parseJsonBounded(body).value)
        username = kb_textField(*parsed, "username").value.value_or("");
    // Absent fields show as empty text.
    setText(gameName, model ? model->lotteryName.value_or("") : "");
    setText(nperLabel, (model ? model->playDetailCode.value_or("") : std::string()) + "期");
    setText(regularLabel, model ? model->bettingNumber.value_or("") : "");
    setText(moneyLabel, model ? model->bettingAmount.value_or("") : "");
    setContentSize(CGSizeMake(kWidth, kHeight));
}

void KBChatShareMessageView::pushCast() {
    // The returned reference is dropped: the popup lives on through the window it was added to. A
    // missing model is passed on as it is, and the popup copes with it.
    ZVShareModifyShowView::initWithWebShareBox(model, username);
}

void KBChatReuseRecordView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    fillWithBody(message ? message->msg : std::string());
}

void KBChatReuseRecordView::fillWithBody(const std::string& body) {
    // Local, unlike the slip's model, since no action needs the report later.
    const auto report = KBShareDataModel::cofigJson(body);
    setText(TZMoneyLabel, report ? report->betAmount.value_or("") : "");
    setText(ZJMoneyLabel, report ? report->returnAmount.value_or("") : "");
    setText(YKMoneyLabel, report ? report->profit.value_or("") : "");
    setContentSize(CGSizeMake(kWidth, kHeight));
}

namespace kb_plans {
// Each name has to be spelled the same in registerBuilder and viewFromNib, as it is the only link
// between the two.
void installShareViews() {
    UINib::registerBuilder("KBChatShareMessageView", [](const Ref<NSObject>&) {
        auto view = alloc<KBChatShareMessageView>();
        view->initWithFrame(
            CGRectMake(0, 0, KBChatShareMessageView::kWidth, KBChatShareMessageView::kHeight));
        card(view);
        view->gameName = cardLabel(view, CGRectMake(10, 8, 140, 20),
                                   UIFont::boldSystemFontOfSize(15), "#010101");
        view->nperLabel =
            cardLabel(view, CGRectMake(10, 31, 140, 16), UIFont::systemFontOfSize(12), "#999999");
        view->regularLabel =
            cardLabel(view, CGRectMake(10, 50, 140, 16), UIFont::systemFontOfSize(12), "#999999");
        auto money = cardLabel(view, CGRectMake(10, 66, 140, 16), UIFont::boldSystemFontOfSize(13),
                               "#CD5252");
        view->moneyLabel = money;
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        // Starts at 150, where the labels end, and stops at 206, which leaves the same margin of
        // 10 in the 216 wide card as on the left.
        button->setFrame(CGRectMake(150, 28, 56, 28));
        button->setBackgroundColor(ColorWithHexString("#CD5252"));
        button->layer()->setCornerRadius(4);
        button->setTitle("查看", UIControlState::Normal);
        button->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
        view->addSubview(button);
        view->castBtn = button;
        return UINib::TopLevelObjects{view};
    });
    UINib::registerBuilder("KBChatReuseRecordView", [](const Ref<NSObject>&) {
        auto view = alloc<KBChatReuseRecordView>();
        view->initWithFrame(
            CGRectMake(0, 0, KBChatReuseRecordView::kWidth, KBChatReuseRecordView::kHeight));
        card(view);
        const char* captions[] = {"投注金额", "中奖金额", "盈亏"};
        // Pointers to the view's own fields, matched with the captions by index, so the loop below
        // assigns into the view.
        Weak<UILabel>* values[] = {&view->TZMoneyLabel, &view->ZJMoneyLabel, &view->YKMoneyLabel};
        cardLabel(view, CGRectMake(10, 6, 196, 20), UIFont::boldSystemFontOfSize(15), "#010101")
            ->setText("投注报告");
        for (int i = 0; i < 3; ++i) {
            // Rows start at 30, 54 and 78; the last ends at 98, within the card's height of 107.
            cardLabel(view, CGRectMake(10, 30 + 24 * i, 70, 20), UIFont::systemFontOfSize(13),
                      "#999999")
                ->setText(captions[i]);
            *values[i] = cardLabel(view, CGRectMake(80, 30 + 24 * i, 126, 20),
                                   UIFont::boldSystemFontOfSize(13), "#CD5252");
        }
        return UINib::TopLevelObjects{view};
    });
    KBChatReuseMessageView::registerMessageView(KBChatMessageTypeShareSlip, [] {
        return KBChatReuseMessageView::viewFromNib("KBChatShareMessageView");
    });
    KBChatReuseMessageView::registerMessageView(KBChatMessageTypeShareReport, [] {
        return KBChatReuseMessageView::viewFromNib("KBChatReuseRecordView");
    });
}
}  // namespace kb_plans
