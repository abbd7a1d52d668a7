// A controller's own view and the window's root: lazy loading, the
// appearance order when the root is replaced, and release of the old root.
#include "ControllersTestSupport.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

namespace vctest {
namespace {

class ViewControllerTest : public ControllersTest {};

TEST_F(ViewControllerTest, ViewLoadsOnFirstAccessOnly) {
    auto vc = controller("A");
    EXPECT_FALSE(vc->isViewLoaded());
    EXPECT_EQ(vc->viewIfLoaded(), nullptr);
    EXPECT_TRUE(events().empty());

    const Ref<UIView> view = vc->view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(vc->isViewLoaded());
    EXPECT_EQ(vc->view(), view);
    EXPECT_EQ(view->frame(), UIScreen::mainScreen()->bounds());
    // Loaded, not shown: the screens that fill a tab's list from a reply
    // before the tab was ever selected rely on exactly this.
    EXPECT_EQ(events(), (Events{"A.viewDidLoad"}));
    // The view answers with its controller in the responder chain.
    EXPECT_EQ(view->nextResponder(), vc);
}

TEST_F(ViewControllerTest, NibNamedViewIsTheOwnersOutlet) {
    UINib::registerBuilder("ControllerNib", [](const Ref<NSObject>& owner) {
        auto root = alloc<UIView>();
        root->initWithFrame(CGRectMake(0, 0, 100, 50));
        root->setTag(7);
        if (auto vc = std::dynamic_pointer_cast<UIViewController>(owner)) vc->setView(root);
        return UINib::TopLevelObjects{root};
    });
    auto vc = alloc<LoggingController>();
    vc->log = log;
    vc->name = "N";
    vc->initWithNibName("ControllerNib");
    EXPECT_FALSE(vc->isViewLoaded());
    EXPECT_EQ(vc->view()->tag(), 7);
    EXPECT_EQ(events(), (Events{"N.viewDidLoad"}));
}

TEST_F(ViewControllerTest, WindowRootReplacedInOneTurn) {
    auto a = controller("A");
    show(a);
    Weak<UIViewController> weakA = a;
    const Weak<UIView> weakAView = a->view();

    auto b = controller("B");
    window->setRootViewController(b);
    // All in the same turn, no run of the loop in between.
    EXPECT_EQ(events(), (Events{"A.willDisappear", "B.viewDidLoad", "B.willAppear",
                                "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(b->view()->superview(), window);
    EXPECT_EQ(b->view()->frame(), window->bounds());

    // Nothing else holds the old root: it goes, and its view tree with it.
    a.reset();
    EXPECT_TRUE(weakA.expired());
    EXPECT_TRUE(weakAView.expired());
}

TEST_F(ViewControllerTest, AppearanceHalvesAreNotRepeated) {
    auto a = controller("A");
    a->beginAppearanceTransition(true, false);
    a->beginAppearanceTransition(true, false);
    a->endAppearanceTransition();
    a->endAppearanceTransition();
    a->beginAppearanceTransition(false, false);
    a->endAppearanceTransition();
    EXPECT_EQ(events(), (Events{"A.viewDidLoad", "A.willAppear", "A.didAppear", "A.willDisappear",
                                "A.didDisappear"}));
}

TEST_F(ViewControllerTest, ContainmentLinksParentWeakly) {
    auto parent = controller("P");
    auto child = controller("C");
    parent->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), parent);
    ASSERT_EQ(parent->childViewControllers().size(), 1u);

    auto other = controller("O");
    other->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), other);
    EXPECT_TRUE(parent->childViewControllers().empty());

    Weak<UIViewController> weakOther = other;
    other.reset();
    EXPECT_TRUE(weakOther.expired());
    EXPECT_EQ(child->parentViewController(), nullptr);
}

TEST_F(ViewControllerTest, TitleReachesBothItems) {
    auto vc = controller("A");
    vc->setTitle("消息");
    EXPECT_EQ(vc->navigationItem()->title(), "消息");
    EXPECT_EQ(vc->tabBarItem()->title(), "消息");
}

}  // namespace
}  // namespace vctest
