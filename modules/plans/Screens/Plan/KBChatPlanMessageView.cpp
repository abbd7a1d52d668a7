/*
 * Turns a plan's JSON body into a filled chat bubble and works out how tall the bubble must be.
 * The subviews are built once; each fill parses the body, rewrites the texts, lays out the
 * description to count its lines and sets the content size from the entries and that count. The
 * count stays in rows_, because layoutSubviews needs it to place the description upward from the
 * bottom edge. A body that yields no plan still fills the bubble, with empty texts and placeholder
 * rates.
 */
#include "modules/plans/Screens/Plan/KBChatPlanMessageView.h"

#include <algorithm>

#include "Kits/RichText/RichTextLayout.h"
#include "Kits/RichText/RichTextLinePositionModifier.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "UIKit/Text/UIFont.h"

namespace {
NSAttributedString run(const std::string& text, const UIColor& color) {
    return NSAttributedString(text, {{NSFontAttributeName, UIFont::systemFontOfSize(14)},
                                     {NSForegroundColorAttributeName, color}});
}
}  // namespace

NSAttributedString KBChatPlanMessageView::cofigBlack(const std::string& text) {
    return run(text, UIColor::blackColor());
}

NSAttributedString KBChatPlanMessageView::cofigStr(const std::string& text) {
    return run(text, UIColor::redColor());
}

NSAttributedString KBChatPlanMessageView::cofigPading() {
    return run(" ", UIColor::blackColor());
}

// An absent plan and an absent rate end the same way, as "--%", since both reach the lambda as an
// empty value.
NSAttributedString KBChatPlanMessageView::rateLine(const std::optional<KBPlanDataModel>& plan) {
    auto rate = [](const KBText& v) { return v.value_or("--") + "%"; };
    NSMutableAttributedString line(cofigBlack("命中率"));
    line.appendAttributedString(cofigStr(rate(plan ? plan->totalWinRate : KBText())));
    line.appendAttributedString(cofigPading());
    line.appendAttributedString(cofigBlack("今日胜率"));
    line.appendAttributedString(cofigStr(rate(plan ? plan->todayWinRate : KBText())));
    return line;
}

// The last entry's mode counts for all of them: five entries ending in a two-line one give 4 × 56
// = 224, ending in a one-line one 4 × 41 = 164. A single entry gives 0.
CGFloat KBChatPlanMessageView::entriesTerm(const std::optional<KBPlanDataModel>& plan) {
    // Has to come first: back() needs an entry, and n - 1 on an unsigned 0 would wrap to a huge
    // number.
    if (!plan || plan->playHistory.empty()) return 0;
    const size_t n = std::min(plan->playHistory.size(), kMaxCountedEntries);
    const CGFloat each = plan->playHistory.back().cardDisplayMode == "1" ? 56 : 41;
    return CGFloat(n - 1) * each;
}

void KBChatPlanMessageView::initWithFrame(CGRect frame) {
    KBChatReuseMessageView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());

    rihtTextView = alloc<KBSignTextView>();
    rihtTextView->initWithFrame(CGRectMake(0, 0, 70, 70));
    // Set after initWithFrame, which writes its own defaults into the direction, text colour and
    // font size.
    rihtTextView->directionType = 1;
    rihtTextView->textColor = UIColor::whiteColor();
    rihtTextView->bgColor = UIColor::blueColor();
    rihtTextView->textFont = 12;
    addSubview(rihtTextView);

    titleLabel = alloc<UILabel>();
    titleLabel->initWithFrame(CGRectMake(10, 10, 230, 17));
    titleLabel->setFont(UIFont::systemFontOfSize(17));
    titleLabel->setTextColor(UIColor::blueColor());
    addSubview(titleLabel);

    desTitleLabel = alloc<UILabel>();
    // No width yet: fillWithBody measures the rates and sets it.
    desTitleLabel->initWithFrame(CGRectMake(10, 32, 0, 15));
    addSubview(desTitleLabel);

    contentView = alloc<KBChatContentView>();
    // As wide as the title and the description; the result cells draw past it.
    contentView->initWithFrame(CGRectMake(10, 70, 230, 150));
    addSubview(contentView);

    textLabel = alloc<RichTextLabel>();
    textLabel->initWithFrame(CGRectZero);
    textLabel->setFont(UIFont::systemFontOfSize(14));
    textLabel->setNumberOfLines(0);
    textLabel->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    textLabel->setTextVerticalAlignment(RichTextVerticalAlignment::Top);
    textLabel->setLinePositionModifier(
        RichTextLinePositionModifier::modifierWithFixedLineHeight(kLineHeight));
    addSubview(textLabel);

    // The button has no action of its own: a tap on the bubble opens the records.
    planBtn = UIButton::buttonWithType(UIButtonType::Custom);
    planBtn->setBackgroundColor(UIColor::redColor());
    planBtn->setTitle("我要跟投", UIControlState::Normal);
    addSubview(planBtn);
}

void KBChatPlanMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    fillWithBody(message ? message->msg : std::string());
}

void KBChatPlanMessageView::fillWithBody(const std::string& body) {
    const std::optional<KBPlanDataModel> plan = KBPlanDataModel::cofigJson(body);
    rihtTextView->setText(plan ? plan->playName.value_or("") : "");
    contentView->fillModel(plan);
    titleLabel->setText(
        plan && !plan->betPlay.empty() ? plan->betPlay.back().lotteryName.value_or("") : "");
    const NSAttributedString rates = rateLine(plan);
    desTitleLabel->setAttributedText(rates);
    const CGSize rateSize = desTitleLabel->sizeThatFits(CGSizeMake(CGFLOAT_MAX, 15));
    desTitleLabel->setFrame(CGRectMake(10, 32, std::ceil(rateSize.width), 15));

    // Back to 0 first, so a plan without a description reserves no lines left over from the
    // previous one.
    rows_ = 0;
    if (plan && plan->describePlay) {
        NSAttributedString text(*plan->describePlay,
                                {{NSFontAttributeName, UIFont::systemFontOfSize(14)}});
        RichTextContainer container;
        // The width equals the 230 that layoutSubviews gives textLabel, so the text is counted at
        // the width it is shown in; the open height leaves no row out.
        container.size = CGSizeMake(230, CGFLOAT_MAX);
        container.linePositionModifier =
            RichTextLinePositionModifier::modifierWithFixedLineHeight(kLineHeight);
        container.defaultFont = UIFont::systemFontOfSize(14);
        auto layout = RichTextLayout::layoutWithContainer(container, text);
        rows_ = layout ? layout->rowCount() : 0;
        textLabel->setTextLayout(layout);
    } else {
        textLabel->setTextLayout(nullptr);
    }
    // Three entries ending in a two-line one and a description of two lines give 112 + 70 + 28 +
    // 100 = 310.
    const CGFloat height = entriesTerm(plan) + 70 + CGFloat(rows_) * kLineHeight + 100;
    setContentSize(CGSizeMake(kWidth, height));
}

void KBChatPlanMessageView::layoutSubviews() {
    KBChatReuseMessageView::layoutSubviews();
    const CGSize size = bounds().size;
    rihtTextView->setFrame(CGRectMake(size.width - 70, 0, 70, 70));
    const CGFloat textHeight = CGFloat(rows_) * kLineHeight;
    // Grows upward from 70 above the bottom. In a bubble 310 high, two lines span 212 to 240, and
    // the button below starts at 256.
    textLabel->setFrame(CGRectMake(10, size.height - 70 - textHeight, 230, textHeight));
    planBtn->setFrame(CGRectMake((size.width - 100) / 2, size.height - 10 - 44, 100, 44));
}
