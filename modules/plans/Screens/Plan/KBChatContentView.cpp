/*
 * Shows up to three forecasts in a fixed set of label rows. The labels are made once; each fill
 * blanks them, writes the new texts, notes which rows need a second line and then places all rows
 * again. Positions depend on those notes, so the layout step has to come last.
 */
#include "modules/plans/Screens/Plan/KBChatContentView.h"

#include "modules/plans/Model/KBPlanNowIssue.h"

void KBChatContentView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::redColor());
    for (Row& r : rows_) {
        for (Ref<UILabel>* l : {&r.issue, &r.play, &r.result, &r.forecast}) {
            *l = alloc<UILabel>();
            (*l)->initWithFrame(CGRectZero);
            addSubview(*l);
        }
    }
    layoutRows();
}

// Each row starts where the one above ends. From 5, a one-line row puts the next at 5 + 15 + 1 + 0
// + 20 = 41, a two-line row at 5 + 15 + 1 + 15 + 20 = 56.
void KBChatContentView::layoutRows() {
    CGFloat top = 5;
    for (size_t i = 0; i < kRows; ++i) {
        Row& r = rows_[i];
        r.issue->setFrame(CGRectMake(5, top, 70, 15));
        r.play->setFrame(CGRectMake(80, top, 120, 15));
        r.result->setFrame(CGRectMake(205, top, 40, 15));
        const CGFloat lineHeight = twoLines_[i] ? 15 : 0;
        r.forecast->setFrame(CGRectMake(80, top + 15 + 1, 120, lineHeight));
        top = top + 15 + 1 + lineHeight + 20;
    }
}

std::string KBChatContentView::isPrizeStr(const KBText& isPrize) {
    return kb_prizeWord(isPrize);
}

std::string KBChatContentView::stringForModel(const KBPlayHistoryModel& entry) {
    return entry.predictionResult.value_or("");
}

// Counts spaces to repeat the play type: "3 5 7" with type "A" gives "A A A". An empty prediction
// still gives the type once, an absent one gives empty text.
std::string KBChatContentView::stringPlayForModel(const KBPlayHistoryModel& entry) {
    if (!entry.predictionResult) return "";
    // Once per item, empty items between two spaces included.
    const std::string& text = *entry.predictionResult;
    const std::string type = entry.playType.value_or("");
    std::string out = type;
    for (char c : text)
        if (c == ' ') out += " " + type;
    return out;
}

void KBChatContentView::fillModel(const std::optional<KBPlanDataModel>& plan) {
    // A reused bubble starts blank: rows the new plan does not fill must not
    // keep the previous plan's forecasts.
    for (size_t i = 0; i < kRows; ++i) {
        for (Ref<UILabel>* l : {&rows_[i].issue, &rows_[i].play, &rows_[i].result,
                                &rows_[i].forecast})
            (*l)->setText("");
        twoLines_[i] = false;
    }
    if (!plan) {
        layoutRows();
        return;
    }
    for (size_t i = 0; i < plan->playHistory.size() && i < kRows; ++i) {
        const KBPlayHistoryModel& e = plan->playHistory[i];
        Row& r = rows_[i];
        r.issue->setText(e.issue.value_or("") + "期");
        r.play->setText(e.playType.value_or(""));
        r.result->setText(isPrizeStr(e.isPrize));
        // An absent mode is not equal to "1", so such a row stays on one line.
        twoLines_[i] = e.cardDisplayMode == "1";
        if (twoLines_[i]) {
            r.forecast->setText(stringForModel(e));
            // Replaces the single play type written above with one for each forecast item.
            r.play->setText(stringPlayForModel(e));
        }
    }
    layoutRows();
}
