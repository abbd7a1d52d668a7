// The system alert helper over a real window: buttons in order with their
// styles, a tap running its record's block after the alert has gone (with
// the tapped platform action), a record without a block only closing the
// alert, portrait only, and the manager released at once with its line.
#include "Component/AlertManager/RXAlertManager.h"

#include "Automation/ControllerAutomation.h"
#include "Kits/Logging/LogCapture.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

class RXAlertManagerTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("chat");
        show(screen);
        presenter = screen;
    }
    Ref<RXAlertAction> record(const std::string& title, int64_t style, bool withBlock) {
        auto r = alloc<RXAlertAction>();
        r->title = title;
        r->style = style;
        if (withBlock) {
            r->block = [this, title](const Ref<UIAlertAction>& action) {
                tapped.push_back(title +
                                 (action && action->title() == title ? "" : " (wrong action)") +
                                 (presenter->presentedViewController() ? " while shown" : ""));
            };
        }
        return r;
    }
    Ref<vctest::LoggingController> screen;
    // The controller the alert is shown from.
    Ref<UIViewController> presenter;
    std::vector<std::string> tapped;
};

TEST_F(RXAlertManagerTest, ButtonsRunTheirRecordsBlocksAfterTheAlertHasGone) {
    struct Row {
        const char* tap;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {"删除", {"删除"}},
        {"仅删除会话", {"仅删除会话"}},
        {"取消", {}},  // no block: the button only closes the alert
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tap);
        tapped.clear();
        kits::testing::LogCapture logs;
        {
            auto manager = alloc<RXAlertManager>();
            manager->alertMessage(
                "", "确定删除该会话吗？",
                {record("取消", 1, false), record("仅删除会话", 0, true), record("删除", 2, true)});
        }
        // The manager is gone; its line says so.
        bool deallocLogged = false;
        for (const auto& t : logs.texts(kits::LogFlag::Info))
            deallocLogged |= t.find("RXAlertManager") != std::string::npos &&
                             t.find(" dealloc") != std::string::npos;
        EXPECT_TRUE(deallocLogged);

        settle();
        auto alert =
            std::dynamic_pointer_cast<RXPortraitAlertController>(screen->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "确定删除该会话吗？");
        EXPECT_EQ(alert->message(), "");
        EXPECT_EQ(alert->preferredStyle(), UIAlertControllerStyle::Alert);
        ASSERT_EQ(alert->actions().size(), 3u);
        EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyle::Cancel);
        EXPECT_EQ(alert->actions()[2]->style(), UIAlertActionStyle::Destructive);
        EXPECT_FALSE(alert->shouldAutorotate());
        EXPECT_EQ(alert->supportedInterfaceOrientations(), UIInterfaceOrientationMaskPortrait);

        ASSERT_TRUE(automation::tapAlertAction(row.tap));
        settle();
        EXPECT_EQ(tapped, row.heard);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

TEST_F(RXAlertManagerTest, AnExplicitPresenterIsUsed) {
    auto other = controller("other");
    screen->presentViewController(other, false, nullptr);
    settle();
    presenter = other;
    auto manager = alloc<RXAlertManager>();
    manager->alertMessage("内容", "标题", {record("好", 0, true)}, other);
    settle();
    EXPECT_TRUE(
        std::dynamic_pointer_cast<RXPortraitAlertController>(other->presentedViewController()));
    ASSERT_TRUE(automation::tapAlertAction("好"));
    settle();
    EXPECT_EQ(tapped, (std::vector<std::string>{"好"}));
}

}  // namespace
