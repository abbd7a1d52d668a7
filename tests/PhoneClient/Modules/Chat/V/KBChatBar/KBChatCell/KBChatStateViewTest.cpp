// The send-state mark: what each state shows, and taps that reach the cell
// only when it shows the failed mark.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatStateView.h"

#include "ChatCellTestSupport.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImageView.h"

namespace celltest {
namespace {

class CountingStateDelegate : public NSObject, public KBChatStateViewDelegate {
    PF_CLASS(CountingStateDelegate, NSObject)
  public:
    void ageAngSendMsg() override { ++taps; }
    int taps = 0;
};

// Hears nothing: does not implement the optional operation.
class SilentStateDelegate : public NSObject, public KBChatStateViewDelegate {
    PF_CLASS(SilentStateDelegate, NSObject)
};

class KBChatStateViewTest : public CellTest {
  protected:
    Ref<KBChatStateView> shown() {
        auto view = alloc<KBChatStateView>();
        view->initWithFrame(CGRectMake(100, 200, 30, 30));
        window->addSubview(view);
        settle(0.1);
        return view;
    }
};

TEST_F(KBChatStateViewTest, EachStateShowsSpinnerMarkOrNothing) {
    struct Case {
        uint64_t state;
        bool viewShown, spinning, markShown;
    };
    const Case cases[] = {
        {10, true, true, false},   {11, true, true, false},  {21, true, false, true},
        {20, false, false, false}, {0, false, false, false}, {31, false, false, false},
    };
    auto view = shown();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        view->setMessageState(c.state);
        EXPECT_EQ(view->messageState(), c.state);
        EXPECT_EQ(!view->isHidden(), c.viewShown);
        if (!c.viewShown) continue;
        EXPECT_EQ(view->indicatorView()->isAnimating(), c.spinning);
        EXPECT_EQ(!view->indicatorView()->isHidden(), c.spinning);
        EXPECT_EQ(!view->imageView()->isHidden(), c.markShown);
    }
    // The mark sits 10 right and 5 down of the spinner's place.
    view->layoutIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(view->imageView()->frame(), CGRectMake(10, 5, 30, 30)));
    EXPECT_NE(view->imageView()->image(), nullptr) << "message_send_failed";
}

TEST_F(KBChatStateViewTest, TapsReachOnlyADelegateThatListensWhileTheMarkShows) {
    auto view = shown();
    view->setMessageState(21);
    // No delegate, then one that does not listen: nothing happens.
    EXPECT_TRUE(automation::tap(view));
    auto silent = alloc<SilentStateDelegate>();
    view->delegates = Weak<KBChatStateViewDelegate>(silent);
    EXPECT_TRUE(automation::tap(view));

    auto counting = alloc<CountingStateDelegate>();
    view->delegates = Weak<KBChatStateViewDelegate>(counting);
    EXPECT_TRUE(automation::tap(view));
    settle(0.5);
    EXPECT_EQ(counting->taps, 1);

    // Sent: the whole view is hidden and takes no tap.
    view->setMessageState(20);
    automation::tap(CGPointMake(115, 215));
    settle(0.5);
    EXPECT_EQ(counting->taps, 1);
}

}  // namespace
}  // namespace celltest
