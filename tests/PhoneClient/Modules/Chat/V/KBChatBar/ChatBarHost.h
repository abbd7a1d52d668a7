/*
 * Hosts one chat bar and acts as delegate of both the bar and its text view. Bar reports, text
 * changes, keyboard moves and layout passes each update barHeight or keyboardHeight where needed
 * and then end in place(), which alone sets the bar's frame from those two fields. Tests read the
 * reported values back from reports, and must set the two panels themselves before a panel is
 * asked for.
 */
#pragma once
// A stand-in for the chat screen's side of the bar, as small as the tests
// need: the bar at the foot of the view above the keyboard (a keyboard end
// frame of 69 points or less keeps it at the safe area), its height from
// the text (52 to 117), and the panels as the text input's input view.
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/NSValueCGRect.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatBar.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIViewController.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace chatbartest {

class ChatBarHost : public UIViewController, public KBChatBarDelegate, public RichTextViewDelegate {
    PF_CLASS(ChatBarHost, UIViewController)
  public:
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor(0.97, 0.98, 0.98, 1));
        bar = alloc<KBChatBar>();
        bar->init();
        bar->setDelegate(std::static_pointer_cast<ChatBarHost>(shared_from_this()));
        bar->textView()->setDelegate(std::static_pointer_cast<ChatBarHost>(shared_from_this()));
        view()->addSubview(bar);
        keyboardToken = NSNotificationCenter::defaultCenter()->addObserverForName(
            UIKeyboardWillChangeFrameNotification, nullptr, nullptr,
            [this](const NSNotification& note) {
                const CGRect end = NSValueCGRectValue(note.userInfo[UIKeyboardFrameEndUserInfoKey])
                                       .value_or(CGRectZero);
                const CGFloat screenH = view()->bounds().size.height;
                // The overlap of the keyboard with the view: an end frame starting at 409 in a
                // view 667 high gives 258, and one starting at or below the foot gives 0.
                keyboardHeight = std::max<CGFloat>(0, screenH - end.origin.y);
                place();
            });
    }
    void viewDidLayoutSubviews() override { place(); }
    void place() {
        const CGRect b = view()->bounds();
        const CGFloat safe = RXUIManage::sharedManager()->safeAreaInset().bottom;
        const CGFloat bottom = KBChatBar::bottomOffsetForKeyboard(keyboardHeight, safe);
        bar->setFrame(CGRectMake(0, b.size.height - bottom - barHeight, b.size.width, barHeight));
        bar->layoutIfNeeded();
    }
    // 0 and 1 drop the focus and shrink the bar, 2 and 3 swap in a panel, and 4 returns to the
    // keyboard. Another value is only recorded, and the bar placed again.
    void chatBarShowingViewDidChanged(uint64_t showing) override {
        reports.push_back(showing);
        auto text = bar->textView();
        if (showing == 0 || showing == 1) {
            text->resignFirstResponder();
            barHeight = KBChatBar::kMinHeight;
        } else if (showing == 2 || showing == 3) {
            text->setInputView(showing == 2 ? expressionPanel : otherPanel);
            // UIKit does not show a changed input view on a text view that already has the focus
            // until it is told to reload.
            text->reloadInputViews();
            text->becomeFirstResponder();
        } else if (showing == 4) {
            // Measured again because 0 or 1 may have shrunk the bar while a longer text was still
            // in it.
            barHeight = bar->fittingHeight();
            text->setScrollEnabled(KBChatBar::scrollsAtHeight(barHeight));
            text->setInputView(nullptr);
            text->reloadInputViews();
            text->becomeFirstResponder();
        }
        place();
    }
    void textViewDidChange(RichTextView&) override {
        barHeight = bar->fittingHeight();
        bar->textView()->setScrollEnabled(KBChatBar::scrollsAtHeight(barHeight));
        place();
    }

    Ref<KBChatBar> bar;
    Ref<UIView> expressionPanel, otherPanel;
    CGFloat barHeight = KBChatBar::kMinHeight;
    CGFloat keyboardHeight = 0;
    std::vector<uint64_t> reports;
    NotificationToken keyboardToken;
};

}  // namespace chatbartest
