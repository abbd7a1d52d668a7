// The older alert view: its buttons shown as an alert controller's actions,
// the delegate told the index of the tapped one (cancel 0, the others from
// 1) once the alert has gone, and the alert view let go afterwards. Taps go
// through the automation helper that finds an alert's action by title.
#include "Automation/ControllerAutomation.h"
#include "PresentationTestSupport.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIAlertView.h"

namespace presenttest {
namespace {

// Writes each reported click to the log with its index and the title found at that index, so a
// mismatch between the two shows in the entry. Both fields must be set before an alert is shown;
// the fixture does this.
class LoggingAlertViewDelegate : public NSObject, public UIAlertViewDelegate {
    PF_CLASS(LoggingAlertViewDelegate, NSObject)
  public:
    Log log;
    // Weak, so the delegate does not extend the presenter's life; it is needed only to see whether
    // an alert is still up.
    Weak<UIViewController> presenter;
    void clickedButtonAtIndex(UIAlertView& alertView, int64_t buttonIndex) override {
        auto p = presenter.lock();
        log->push_back("clicked(" + std::to_string(buttonIndex) + " " +
                       alertView.buttonTitleAtIndex(buttonIndex) + ")" +
                       (p && p->presentedViewController() ? " while presented" : ""));
    }
};

// Adds a logging delegate to the presentation fixture and keeps it alive for the whole test, so no
// alert view has to own it.
class AlertViewTest : public PresentationTest {
  public:
    void SetUp() override {
        // Must come first: the log and the presenter handed to the delegate below are the base
        // fixture's.
        PresentationTest::SetUp();
        delegate = alloc<LoggingAlertViewDelegate>();
        delegate->log = log;
        delegate->presenter = presenter;
    }
    Ref<LoggingAlertViewDelegate> delegate;
};

TEST_F(AlertViewTest, TappedButtonReachesTheDelegateByIndexAfterTheAlertIsGone) {
    struct Row {
        const char* name;
        // Empty means no cancel button, and the other buttons then count from 0.
        std::string cancel;
        std::vector<std::string> others;
        std::string tapped;
        Events expected;
    };
    // With 取消 and the others 设置 and 稍后 the indexes are 0, 1 and 2; with 好 alone, 好 is 0.
    const std::vector<Row> rows = {
        {"cancel", "取消", {"设置"}, "取消", {"clicked(0 取消)"}},
        {"the first other button", "取消", {"设置"}, "设置", {"clicked(1 设置)"}},
        {"a later other button", "取消", {"设置", "稍后"}, "稍后", {"clicked(2 稍后)"}},
        {"no cancel button", "", {"好"}, "好", {"clicked(0 好)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log->clear();
        // Outlives the block below, which ends the test's references to the alert view and to its
        // controller before the tap. Either one kept longer could hide an alert view released too
        // early or too late.
        Weak<UIAlertView> weakAlert;
        {
            auto alertView = alloc<UIAlertView>();
            alertView->initWithTitle("无法使用相机", "请在iPhone的设置-隐私-相机中允许访问相机",
                                     delegate, row.cancel, row.others);
            weakAlert = alertView;
            alertView->show();
            settle();
            EXPECT_TRUE(alertView->isVisible());
            // show() is given no presenter; the alert is expected on the fixture's, as an ordinary
            // alert controller.
            auto shown =
                std::dynamic_pointer_cast<UIAlertController>(presenter->presentedViewController());
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->title(), "无法使用相机");
            // 取消 with two others makes 1 + 2 = 3 actions; an empty cancel title must add none.
            ASSERT_EQ(shown->actions().size(), row.others.size() + (row.cancel.empty() ? 0 : 1));
            if (!row.cancel.empty()) {
                EXPECT_EQ(shown->actions()[0]->style(), UIAlertActionStyle::Cancel);
            }
        }
        // Nobody but the alert holds the alert view while it shows.
        EXPECT_FALSE(weakAlert.expired());
        // Returns false when no action could be tapped, so a failed lookup stops here instead of
        // showing up as a missing click.
        ASSERT_TRUE(automation::tapAlertAction(row.tapped));
        settle();
        EXPECT_EQ(events(), row.expected);
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
        EXPECT_TRUE(weakAlert.expired());
    }
}

TEST_F(AlertViewTest, TapAlertActionRefusesWhatDoesNotShow) {
    // Asked before anything is presented.
    EXPECT_FALSE(automation::tapAlertAction("取消")) << "no alert";
    auto a = UIAlertController::alertControllerWithTitle("提示", "", UIAlertControllerStyle::Alert);
    auto off = UIAlertAction::actionWithTitle(
        "关闭", UIAlertActionStyle::Default,
        [log = log](const Ref<UIAlertAction>&) { log->push_back("关闭"); });
    // Disabled before the alert is presented, so its button is never live.
    off->setEnabled(false);
    a->addAction(off);
    a->addAction(UIAlertAction::actionWithTitle(
        "确定", UIAlertActionStyle::Default,
        [log = log](const Ref<UIAlertAction>&) { log->push_back("确定"); }));
    presenter->presentViewController(a, false);
    settle();
    EXPECT_FALSE(automation::tapAlertAction("不存在"));
    EXPECT_FALSE(automation::tapAlertAction("关闭")) << "a disabled action";
    settle();
    // Refusing is more than returning false: neither handler may have run.
    EXPECT_EQ(events(), Events{});
    // The same alert accepts this title, so the refusals above were about the actions and not
    // about an alert that could not be reached.
    EXPECT_TRUE(automation::tapAlertAction("确定"));
    settle();
    EXPECT_EQ(events(), Events{"确定"});
}

}  // namespace
}  // namespace presenttest
