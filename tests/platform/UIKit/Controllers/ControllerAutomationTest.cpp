// Tabs and the back button tapped by what they are rather than where they
// are, in process and through control-socket command lines: the real tab
// bar button and back button take the touch, and a name that shows nothing
// taps nothing.
#include <nlohmann/json.hpp>

#include "Automation/ControlCommands.h"
#include "Automation/ControllerAutomation.h"
#include "ControllersTestSupport.h"

namespace vctest {
namespace {

// Taps tabs and back buttons through the automation functions or through JSON command lines, lets
// the virtual clock settle, then checks the controllers and the logged callbacks. The fixture
// shows two tabs, navigation stacks rooted at A and B, and starts each test with A on screen and
// an empty log.
class ControllerAutomationTest : public ControllersTest {
  public:
    void SetUp() override {
        first = navigation(controller("A"));
        second = navigation(controller("B"));
        tabs = alloc<UITabBarController>();
        tabs->init();
        tabs->setViewControllers({first, second});
        show(tabs);
    }
    static nlohmann::json run(const std::string& line) {
        return nlohmann::json::parse(automation::runControlCommand(line));
    }

    Ref<UINavigationController> first, second;
    Ref<UITabBarController> tabs;
};

TEST_F(ControllerAutomationTest, TapTabAndTapBackDriveTheRealBars) {
    EXPECT_FALSE(automation::tapBack()) << "no back button at a root";
    // The tabs are 0 and 1, so 2 is just past the end.
    EXPECT_FALSE(automation::tapTab(2));

    ASSERT_TRUE(automation::tapTab(1));
    settle();
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    // B's view loads during the switch, because its tab had not been shown before.
    EXPECT_EQ(events(), (Events{"A.willDisappear", "B.viewDidLoad", "B.willAppear",
                                "A.didDisappear", "B.didAppear"}));

    auto c = controller("C");
    Weak<UIViewController> weakC = c;
    second->pushViewController(c, false);
    // Drops the test's own reference, so the weak one expires once the pop lets go of C.
    c = nullptr;
    settle();
    log->clear();
    ASSERT_TRUE(automation::tapBack());
    settle();
    EXPECT_EQ(second->viewControllers().size(), 1u);
    EXPECT_TRUE(weakC.expired());
    EXPECT_EQ(events(),
              (Events{"C.willDisappear", "B.willAppear", "C.didDisappear", "B.didAppear"}));
}

TEST_F(ControllerAutomationTest, ControlCommandsReplyOkOrSayWhatIsWrong) {
    first->pushViewController(controller("C"), false);
    settle();
    struct Row {
        std::string line;
        bool ok;
        std::string error;
    };
    // The rows run in order on the same controllers: the first tapBack pops C, which is why the
    // second finds no button.
    const std::vector<Row> rows = {
        {R"({"cmd":"tapBack"})", true, ""},
        {R"({"cmd":"tapBack"})", false, "no back button shows"},
        {R"({"cmd":"tapTab"})", false, "\"index\" is missing"},
        {R"({"cmd":"tapTab","index":-1})", false,
         "\"index\" must be a whole number from 0 to "
         "2147483647"},
        {R"({"cmd":"tapTab","index":7})", false, "no tab bar shows that tab"},
        {R"({"cmd":"tapTab","index":1})", true, ""},
        {R"({"cmd":"tapAlertAction","title":"确定"})", false, "no alert in front has that action"},
        {R"({"cmd":"tapAlertAction"})", false, "\"title\" is missing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto reply = run(row.line);
        settle();
        // The default is the opposite of what is expected, so a reply without "ok" fails.
        EXPECT_EQ(reply.value("ok", !row.ok), row.ok);
        if (!row.ok) {
            EXPECT_EQ(reply.value("error", ""), row.error);
        }
    }
    // The refused commands changed nothing: one pop and one tab switch took effect.
    EXPECT_EQ(first->viewControllers().size(), 1u);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

}  // namespace
}  // namespace vctest
